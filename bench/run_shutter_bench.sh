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
# The two round-trip runs alternate, ROUNDS times each (default 7), so that both see the same load. Round trips
# per second depend on how soon the simulator and the client are scheduled, which on a loaded machine varies
# more than either program; the client's CPU time per round trip does not, so both are reported, each ratio as
# the median of the rounds (above 1: the C++ client is faster or cheaper).
rates=()
cpus=()
for round in $(seq "${ROUNDS:-7}"); do
  read -r cxx cxxcpu < <(ORVALEN_COM9="$pty" "$B/bench/bench_shutter" --benchmark_filter=SendRoundTrip \
        --benchmark_min_time="$SECS" --benchmark_format=json |
        python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["roundTrips"], b["cpu_time"]/1000)')
  read -r py pycpu < <(python3 bench/peers/shutter_select.py "$pty" "$SECS")
  rates+=("$(python3 -c "print(f'{float($cxx)/float($py):.2f}')")")
  cpus+=("$(python3 -c "print(f'{float($pycpu)/float($cxxcpu):.2f}')")")
  python3 -c "print(f'round $round: Send {float($cxx):.0f}/s {float($cxxcpu):.1f} us CPU; Python select loop {float($py):.0f}/s {float($pycpu):.1f} us CPU')"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "median ratio of round trips/s (C++/Python): $(median "${rates[@]}")x"
echo "median ratio of CPU per round trip (Python/C++): $(median "${cpus[@]}")x"
