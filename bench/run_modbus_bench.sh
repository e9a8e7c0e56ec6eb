#!/usr/bin/env bash
# ReadPosition round trips over TCP loopback: the driver object through libmbrw.so against pymodbus'
# synchronous client, both on the same simulator. Prints both rates and their ratio.
#   bench/run_modbus_bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
B="${1:-build}"
SECS="${2:-5}"
PY=/usr/bin/python3  # Debian's python3-pymodbus
coproc SIM { exec "$B/bin/orvalen-sim-modbus" --tcp 0; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
read -r ADDR <&"${SIM[0]}"
PORT="${ADDR##*:}"
export ORVALEN_COM9="$ADDR"
ours=$("$B/bench/bench_modbus" --benchmark_min_time="${SECS}" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ReadPosition/ { print $7 }')
theirs=$("$PY" bench/peers/modbus_pymodbus.py 127.0.0.1 "$PORT" "$SECS" | sed -n 's/.*per_second=\([0-9]*\).*/\1/p')
"$PY" - "$ours" "$theirs" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
print(f"libmbrw.so ReadPosition: {ours:.0f} round trips/s")
print(f"pymodbus sync client:    {theirs:.0f} round trips/s")
print(f"ratio: {ours / theirs:.2f}x")
PY
