#!/usr/bin/env bash
# Measuring a 1,600-patch colour table (a 40 x 40 chart) on a 1000 x 1000 x 121 scan with `orvalen-cli
# measure-table`, against opening the same scan alone (`orvalen-cli spectrum`, which reads the whole cube into
# memory and one pixel). Median of N runs (default 3), wall-clock seconds.
# usage: bench/run_measure_table_bench.sh [BUILD_DIR] [--runs N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
runs=3
if [[ "${1:-}" == "--runs" ]]; then runs="$2"; fi
cli="$build/bin/orvalen-cli"
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvalen-measure-bench-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
"$cli" make-sample "$folder/scan.sif" --lines 1000 --samples 1000 --bands 121 >/dev/null
# 40 x 40 patches of 8 x 8 mm on a 10 mm pitch; the chart is 400 x 400 mm, marked over the whole scan.
/usr/bin/python3 - "$folder/chart.tpm" <<'PY'
import sys
n = 40
parts = ['<PatternProfile><Info Firm="1" Version="1" Description="bench" mmx="400" mmy="400"/>',
         f'<Patches Height="8" Width="8" NPatches="{n * n}" NRows="{n}" NColumns="{n}">']
for r in range(n):
    for c in range(n):
        parts.append(f'<L{r * n + c} X="{10 * c + 1}" Y="{10 * r + 1}" Row="{r}" Column="{c}"/>')
parts.append('</Patches></PatternProfile>')
open(sys.argv[1], "w").write("".join(parts))
PY
time_of() {
  local best=()
  for ((i = 0; i < runs; ++i)); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    best+=("$(echo "$t1 - $t0" | bc)")
  done
  printf '%s\n' "${best[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}
data="$here/../data"
tables=(--observer "$data/CIE1964.tv" --illuminant "$data/illuminantD65.lpd" --display "$data/GammaCorrection")
open_s=$(time_of "$cli" spectrum "$folder/scan.sif" 1 1)
measure_s=$(time_of "$cli" measure-table "$folder/scan.sif" "$folder/chart.tpm" 0 0 999 999 --out "$folder/out.clm" \
  --reflectance "${tables[@]}")
inner=()
for ((i = 0; i < runs; ++i)); do
  inner+=("$("$cli" measure-table "$folder/scan.sif" "$folder/chart.tpm" 0 0 999 999 --out "$folder/out.clm" \
    --reflectance "${tables[@]}" 2>/dev/null | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["seconds"])')")
done
inner_s=$(printf '%s\n' "${inner[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
echo "scan 1000 x 1000 x 121, 1600 patches, median of $runs runs, seconds"
echo "  open the scan alone (spectrum)      $open_s"
echo "  measure-table (open, measure, save) $measure_s"
echo "  placing and measuring the squares   $inner_s   (inside measure-table)"
