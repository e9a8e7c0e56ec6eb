#!/usr/bin/env bash
# Measures the RGB reconstruction against its bounds and its NumPy peer, in one run on the same files.
#
#   bench/run_reconstruction_bench.sh BUILD_DIR [WORK_DIR]
#
# Builds nothing: BUILD_DIR must hold bin/orvalen-cli (with the installed tables) and
# bench/bench_reconstruction. Makes a 1000 x 1000 x 121 scan twice in WORK_DIR (in memory and file-backed,
# 242 MB each; default: a fresh folder under /tmp, removed at the end unless KEEP=1), runs the Google Benchmark
# program and the NumPy peer (Debian's python3-numpy through /usr/bin/python3), checks that both wrote the
# same bitmap and prints the figures and ratios.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  sed -n '2,10p' "$0"
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
CLI="$BUILD_DIR/bin/orvalen-cli"
BENCH="$BUILD_DIR/bench/bench_reconstruction"
PY=/usr/bin/python3
for f in "$CLI" "$BENCH" "$PY"; do
  [[ -x "$f" ]] || { echo "missing: $f" >&2; exit 1; }
done
MADE_WORK=0
if [[ $# -ge 2 ]]; then
  WORK=$2
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d /tmp/orvalen-recon-bench.XXXXXX)
  MADE_WORK=1
fi
cleanup() {
  rm -f "$WORK"/recon_mem.sif "$WORK"/recon_disk.sif "$WORK"/engine.rgb "$WORK"/numpy.rgb "$WORK"/bench.json \
    "$WORK"/numpy.json
  if [[ $MADE_WORK == 1 ]]; then rmdir "$WORK" 2>/dev/null || true; fi
}
if [[ "${KEEP:-0}" != 1 ]]; then
  trap cleanup EXIT
fi

echo "== scans (1000 x 1000 x 121, 400..1000 nm) in $WORK"
"$CLI" make-sample "$WORK/recon_mem.sif" --lines 1000 --samples 1000 --bands 121 >/dev/null
"$CLI" make-sample "$WORK/recon_disk.sif" --lines 1000 --samples 1000 --bands 121 --on-disk >/dev/null

echo "== Google Benchmark ($(nproc) processors)"
ORVALEN_BENCH_SIF="$WORK/recon_mem.sif" ORVALEN_BENCH_SIF_ONDISK="$WORK/recon_disk.sif" \
  ORVALEN_TABLES_DIR="$BUILD_DIR/bin" ORVALEN_BENCH_RGB_OUT="$WORK/engine.rgb" \
  "$BENCH" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$WORK/bench.json" --benchmark_out_format=json >/dev/null

echo "== NumPy peer"
"$PY" "$HERE/peers/reconstruct_numpy.py" "$WORK/recon_mem.sif" "$BUILD_DIR/bin" "$WORK/numpy.rgb" \
  --repeat "${NUMPY_REPEAT:-3}" >"$WORK/numpy.json"

"$PY" - "$WORK" <<'EOF'
import json, sys
work = sys.argv[1]
bench = json.load(open(work + '/bench.json'))
median = {}
for b in bench['benchmarks']:
    # The median of the repetitions, or the single run when there was one repetition.
    if b.get('aggregate_name') == 'median' or (b.get('run_type') == 'iteration' and b['run_name'] not in median):
        median[b['run_name']] = b['real_time'] / 1000.0  # milliseconds to seconds
def find(prefix):
    for k, v in median.items():
        if k.startswith(prefix):
            return v
    raise SystemExit('no result for ' + prefix)
recon_all = find('BM_ReconstructInMemory/0')
recon_one = find('BM_ReconstructInMemory/1')
cube_sum = find('BM_CubeSumInMemory')
recon_file = find('BM_ReconstructFromFile/0')
file_read = find('BM_SequentialFileRead')
numpy = json.load(open(work + '/numpy.json'))
a = open(work + '/engine.rgb', 'rb').read()
b = open(work + '/numpy.rgb', 'rb').read()
diff = sum(x != y for x, y in zip(a, b)) + abs(len(a) - len(b))
mp = 1.0  # megapixels
print(f"context: {bench['context']['num_cpus']} processors, {bench['context'].get('mhz_per_cpu', '?')} MHz, "
      f"load average {bench['context'].get('load_avg', '?')}")
print(f"in memory, all processors:   {recon_all*1e3:8.1f} ms  {mp/recon_all:7.1f} Mpixel/s")
print(f"in memory, one worker:       {recon_one*1e3:8.1f} ms  {mp/recon_one:7.1f} Mpixel/s")
print(f"cube sum (memory bound):     {cube_sum*1e3:8.1f} ms")
print(f"from file, all processors:   {recon_file*1e3:8.1f} ms  {mp/recon_file:7.1f} Mpixel/s")
print(f"sequential read of the file: {file_read*1e3:8.1f} ms")
print(f"NumPy peer (one thread):     {numpy['seconds']*1e3:8.1f} ms  (loading the file {numpy['load_seconds']*1e3:.0f} ms)")
print(f"ratio reconstruction / memory bound:      {recon_all/cube_sum:6.2f}")
print(f"ratio file reconstruction / file read:    {recon_file/file_read:6.2f}")
print(f"speed-up over NumPy:                      {numpy['seconds']/recon_all:6.1f}x")
print(f"speed-up over NumPy incl. its file load:  {(numpy['seconds']+numpy['load_seconds'])/recon_file:6.1f}x (file-backed engine)")
print(f"bitmaps: {len(a)} bytes, {diff} differ" + ("" if diff else " (identical)"))
sys.exit(1 if diff else 0)
EOF
