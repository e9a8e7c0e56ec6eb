#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, and opens the viewer on the bundled sample scan.
# Without a display it runs under a virtual display and saves a screenshot of the main window with the image
# (build/screenshot.png, or the path in $ORVALEN_SCREENSHOT).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
BUILD_DIR="${ORVALEN_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bin"
SAMPLE="$BIN/sample.sif"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$BIN/orvalen" "$SAMPLE" "$@"
fi

SHOT="${ORVALEN_SCREENSHOT:-$BUILD_DIR/screenshot.png}"
echo "No display: running under a virtual display, screenshot to $SHOT"
ORVALEN_NO_SPLASH=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/orvalen" --screenshot "$SHOT" "$SAMPLE" "$@"
echo "Screenshot saved: $SHOT"
