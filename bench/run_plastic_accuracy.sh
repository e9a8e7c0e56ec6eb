#!/usr/bin/env bash
# Held-out accuracy of the three prediction engines against scikit-learn's LDA and PLS-DA on the same pixels,
# in one run.
#
#   bench/run_plastic_accuracy.sh BUILD_DIR [LINES [NOISE]]
#
# BUILD_DIR must hold bench/bench_plastic_accuracy and bin/ with the engine libraries. Installs Debian's
# python3-sklearn when it is missing (apt-get, as root). Makes a plastics scan of 320 x LINES (default 800)
# pixels with NOISE times the detector noise of the installation's sample (default 1) in a fresh folder under
# /tmp (removed at the end unless KEEP=1), trains every family and scikit-learn on the 16 reference flakes'
# centres and compares them on every flake pixel of the other rows. Exit 1 when an engine is less accurate
# than LDA.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  sed -n '2,13p' "$0"
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
LINES=${2:-800}
NOISE=${3:-1}
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3
if ! "$PY" -c "import sklearn" 2>/dev/null; then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq python3-sklearn >/dev/null
fi
WORK=$(mktemp -d /tmp/orvalen-plastic-accuracy-XXXXXX)
if [[ "${KEEP:-0}" != 1 ]]; then trap 'rm -rf "$WORK"' EXIT; fi

echo "engines (trained and run through the libraries of $BUILD_DIR/bin):"
"$BUILD_DIR/bench/bench_plastic_accuracy" "$BUILD_DIR/bin" "$WORK" "$LINES" "$NOISE" | tee "$WORK/ours.txt"
echo "scikit-learn $("$PY" -c 'import sklearn; print(sklearn.__version__)') on the same pixels:"
"$PY" "$HERE/peers/plastic_accuracy_sklearn.py" "$WORK/train.csv" "$WORK/test.csv" | tee "$WORK/peer.txt"
# Every family at least as accurate as LDA on the lines as they are.
"$PY" - "$WORK/ours.txt" "$WORK/peer.txt" <<'PYEOF'
import sys
ours = {l.split()[0]: float(l.split()[1]) for l in open(sys.argv[1])}
peer = {l.split()[0]: float(l.split()[1]) for l in open(sys.argv[2])}
worst = min(ours.values())
print(f"lowest engine accuracy {worst:.4f}, scikit-learn LDA {peer['lda']:.4f}: "
      + ("at least as accurate" if worst >= peer["lda"] else "LESS ACCURATE"))
sys.exit(0 if worst >= peer["lda"] else 1)
PYEOF
