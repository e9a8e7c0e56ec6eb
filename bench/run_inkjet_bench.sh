#!/usr/bin/env bash
# The L*a*b* TIFF -> CMYK converter against LittleCMS's tificc applying an output profile that Argyll's colprof
# builds from the same 1,600-entry table, in one run, on 3000 x 2000 8-bit L*a*b* TIFFs (Deflate, one line per
# strip). Installs the two peers (liblcms2-utils, argyll) itself. Prints wall and CPU times, MP/s, the ratios,
# whether the pruned search wrote the same bytes as the table walk, and the colour difference (dE76) of both CMYK
# results read back through the profile (for information).
# usage: bench/run_inkjet_bench.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
if ! command -v tificc >/dev/null || ! command -v colprof >/dev/null; then
  apt-get install -y liblcms2-utils argyll >/dev/null
fi
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvalen-inkjet-bench-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
cd "$folder"
/usr/bin/python3 "$here/peers/inkjet_bench_data.py" "$folder" >/dev/null
# The printer profile from the same table (medium quality, black generation by ramp).
colprof -qm -kr -O printer.icc table >/dev/null
/usr/bin/python3 "$here/peers/inkjet_bench_run.py" "$folder" "$build/bin/orvalen-cli"
