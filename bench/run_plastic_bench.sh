#!/usr/bin/env bash
# Plastic classification speed against the Python peers, in one run:
#   apply: Apply Model with the EV engine (bench_plastic apply) on a 320 x 800 x 250 plastics scan (900 nm on in
#          3.2 nm steps, resampled onto 1000..1600 nm in 5 nm steps) vs bench/peers/classify_sklearn.py (NumPy
#          reflectance, vectorised Akima, scikit-learn LDA trained on the scan's reference flakes)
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

folder="$(mktemp -d "${TMPDIR:-/tmp}/orvalen-plastic-bench-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
made="$("$build/bin/orvalen-cli" make-sample --plastics "$folder/belt.sif" --lines 800)"
mapfile -t refs < <(/usr/bin/python3 -c 'import json, sys; print("\n".join(json.loads(sys.argv[1])["references"]))' "$made")
apply="$(nice "$build/bench/bench_plastic" apply "$folder/belt.sif" "$build/bin" --engine ev --runs 3)"
applyPeer="$(nice /usr/bin/python3 "$here/peers/classify_sklearn.py" "$folder/belt.sif" "${refs[@]}" --runs 3)"
/usr/bin/python3 - "$apply" "$applyPeer" <<'PY'
import json, sys
ours, peer = json.loads(sys.argv[1]), json.loads(sys.argv[2])
print(f"Apply Model, {int(ours['pixels'])} pixels x {ours['bands']} bands, EV engine, median of {ours['runs']} runs")
print(f"  ours          {ours['seconds']:8.3f} s wall {ours['cpu']:8.3f} s CPU  {ours['pixelsPerSecond']:10.0f} px/s  counts {ours['counts']}")
print(f"  scikit-learn  {peer['seconds']:8.3f} s wall {peer['cpu']:8.3f} s CPU  {peer['pixelsPerSecond']:10.0f} px/s  counts {peer['counts']}")
print(f"  ratio peer / ours: {peer['seconds'] / ours['seconds']:.2f} wall, {peer['cpu'] / ours['cpu']:.2f} CPU")
PY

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
