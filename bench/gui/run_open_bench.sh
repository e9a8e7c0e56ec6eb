#!/usr/bin/env bash
# Time from a command-line open to the first displayed picture, against `orvalen-cli render` of the same file.
#
#   bench/gui/run_open_bench.sh BUILD_DIR [RUNS]
#
# Builds nothing: BUILD_DIR must hold bin/orvalen, bin/orvalen-cli and the installed tables. Makes a
# 1000 x 1000 x 121 scan (242 MB, in memory mode) in a fresh folder under /tmp (removed at the end unless
# KEEP=1), then RUNS times (default 3) each:
#   - orvalen FILE with ORVALEN_REPORT_FIRST_PICTURE=1 under a virtual display (xvfb-run, 1600 x 1000): the program
#     prints the milliseconds from its start and from the open to the first picture drawn, and ends;
#   - orvalen-cli render FILE OUT.png: the wall time of the whole command (open, reconstruction, PNG).
# Prints the medians and the ratio of the program's open-to-picture time to the command's time.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  sed -n '2,12p' "$0"
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
RUNS=${2:-3}
BIN="$BUILD_DIR/bin"
for f in "$BIN/orvalen" "$BIN/orvalen-cli" /usr/bin/xvfb-run; do
  [[ -x "$f" ]] || { echo "missing: $f" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/orvalen-open-bench.XXXXXX)
if [[ "${KEEP:-0}" != 1 ]]; then
  trap 'rm -rf "$WORK"' EXIT
fi
# The program's records go to a folder of their own, never next to the executables.
PROGRAM="$WORK/program"
mkdir -p "$PROGRAM"
cp "$BIN"/*.tv "$BIN"/*.lpd "$BIN"/*.hdr "$BIN"/GammaCorrection "$PROGRAM"/

SCAN="$WORK/open_bench.sif"
echo "== scan (1000 x 1000 x 121, in memory) in $WORK"
"$BIN/orvalen-cli" make-sample "$SCAN" --lines 1000 --samples 1000 --bands 121 >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
now_ms() { date +%s%N | awk '{printf "%.1f", $1 / 1e6}'; }

: >"$WORK/start.txt"
: >"$WORK/open.txt"
: >"$WORK/render.txt"
: >"$WORK/workers.txt"
echo "== $RUNS runs ($(nproc) processors)"
for ((i = 1; i <= RUNS; i++)); do
  # Page cache warm for both: the file was just written, and each run reads it whole.
  line=$(ORVALEN_PROGRAM_FOLDER="$PROGRAM" ORVALEN_NO_SPLASH=1 ORVALEN_REPORT_FIRST_PICTURE=1 \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/orvalen" "$SCAN" 2>&1 | grep '^first picture:' || true)
  [[ -n "$line" ]] || { echo "the program reported no first picture" >&2; exit 1; }
  echo "orvalen:     $line"
  echo "$line" | sed -E 's/^first picture: ([0-9.]+) ms after start.*/\1/' >>"$WORK/start.txt"
  echo "$line" | sed -E 's/.*, ([0-9.]+) ms after the open began.*/\1/' >>"$WORK/open.txt"

  t0=$(now_ms)
  "$BIN/orvalen-cli" render "$SCAN" "$WORK/render.png" >"$WORK/render.json" 2>/dev/null
  t1=$(now_ms)
  render=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", b - a}')
  workers=$(sed -E 's/.*"seconds":([0-9.eE+-]+).*/\1/' "$WORK/render.json" | awk '{printf "%.1f", $1 * 1000}')
  echo "orvalen-cli: render $render ms (of which the reconstruction $workers ms)"
  echo "$render" >>"$WORK/render.txt"
  echo "$workers" >>"$WORK/workers.txt"
done

start=$(median <"$WORK/start.txt")
open=$(median <"$WORK/open.txt")
render=$(median <"$WORK/render.txt")
workers=$(median <"$WORK/workers.txt")
echo "== medians"
echo "program start to first picture:  $start ms"
echo "open to first picture:           $open ms"
echo "orvalen-cli render (whole run):  $render ms (reconstruction alone $workers ms; the rest is reading the scan and"
echo "                                 writing the PNG)"
awk -v o="$open" -v r="$render" -v s="$start" \
  'BEGIN {printf "ratio open-to-picture / render: %.2f   (start-to-picture / render: %.2f)\n", o / r, s / r}'
