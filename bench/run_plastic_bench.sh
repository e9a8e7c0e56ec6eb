#!/usr/bin/env bash
# Plastic classification speed against the Python peers, in one run:
#   blobs: bench_plastic blobs vs bench/peers/blobs_scipy.py (scipy.ndimage.label + bincount majority)
# Installs the peers' Debian packages (python3-numpy, python3-scipy, python3-sklearn) when they are missing;
# they are needed by the benchmark only.
# usage: bench/run_plastic_bench.sh [BUILD_DIR] [--runs N]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
runs=9
if [[ "${1:-}" == "--runs" ]]; then runs="$2"; fi

if ! /usr/bin/python3 -c 'import numpy, scipy, sklearn' 2>/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y python3-numpy python3-scipy python3-sklearn >/dev/null 2>&1
fi

ours="$(nice "$build/bench/bench_plastic" blobs --runs "$runs")"
peer="$(nice /usr/bin/python3 "$here/peers/blobs_scipy.py" --runs "$runs")"
/usr/bin/python3 - "$ours" "$peer" <<'PY'
import json, sys
ours, peer = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(f"blobs, noisy 1000 x 1000, median of {ours['runs']} runs")
print(f"  ours (quick labelling, majority, repaint) {ours['seconds'] * 1000:8.1f} ms wall {ours['cpu'] * 1000:8.1f} ms CPU  {ours['blobs']} blobs")
print(f"  scipy label + bincount majority          {peer['seconds'] * 1000:8.1f} ms wall {peer['cpu'] * 1000:8.1f} ms CPU  {peer['blobs']} blobs")
print(f"  ratio ours / scipy                       {ours['seconds'] / peer['seconds']:8.2f} wall {ours['cpu'] / peer['cpu']:8.2f} CPU")
PY
