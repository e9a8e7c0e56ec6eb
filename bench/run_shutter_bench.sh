#!/usr/bin/env bash
# Shutter synchroniser round trips over a pty: bench_shutter's Send against a minimal Python select() loop,
# both talking to the same orvalen-sim-shutsync; also the parser's throughput.
#   bench/run_shutter_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
B="${1:-build}"
SECS="${2:-3}"
cmake --build "$B" --target bench_shutter orvalen-sim-shutsync >/dev/null
out=$(mktemp)
"$B/bin/orvalen-sim-shutsync" --log /dev/null >"$out" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do [[ -s "$out" ]] && break; sleep 0.1; done
pty=$(head -1 "$out")
echo "simulator on $pty; load: $(cut -d' ' -f1-3 /proc/loadavg)"
ORVALEN_COM9="$pty" "$B/bench/bench_shutter" --benchmark_min_time="$SECS" --benchmark_counters_tabular=true
cxx=$(ORVALEN_COM9="$pty" "$B/bench/bench_shutter" --benchmark_filter=SendRoundTrip --benchmark_min_time="$SECS" \
      --benchmark_format=json | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["roundTrips"])')
py=$(python3 bench/peers/shutter_select.py "$pty" "$SECS")
python3 -c "print(f'Send round trips/s: {float($cxx):.1f}; Python select loop: {float($py):.1f}; ratio {float($cxx)/float($py):.2f}x')"
