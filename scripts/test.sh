#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
BUILD_DIR="${ORVALEN_BUILD_DIR:-build}"
# Everything the build found and links must come from what setup.sh installs, or a fresh machine fails.
python3 scripts/check-packages.py --build "$BUILD_DIR"
# Window tests run on Qt's offscreen platform; no display is needed.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600
