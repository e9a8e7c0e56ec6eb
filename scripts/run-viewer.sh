#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, and opens the viewer on the bundled sample scan.
# Without a display it runs under a virtual display and saves a screenshot of the main window with the image
# (build/screenshot.png, or the path in $ORVALEN_SCREENSHOT).
#
# --plastics: a d2u installation instead (build/plastics-system: Orvix.ini with the d2u system type and its
# section, the engines and automatic calibrations of the build's bin folder) on bin/plastics.sif, with the model
# applied (the viewer's --apply-model); without a display the screenshot shows the image with its mask, the mask
# window and both result windows (build/plastics-screenshot.png unless $ORVALEN_SCREENSHOT is set).
set -euo pipefail
cd "$(dirname "$0")/.."
PLASTICS=0
if [[ "${1:-}" == "--plastics" ]]; then
  PLASTICS=1
  shift
fi
./scripts/setup.sh
./scripts/build.sh
BUILD_DIR="${ORVALEN_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bin"
SAMPLE="$BIN/sample.sif"
VIEWER=("$BIN/orvalen")

if [[ $PLASTICS == 1 ]]; then
  # The program folder of a d2u system: every file of bin linked, and its own Orvix.ini.
  SYSTEM="$BUILD_DIR/plastics-system"
  rm -rf "$SYSTEM"
  mkdir -p "$SYSTEM"
  for f in "$BIN"/*; do
    [[ "$(basename "$f")" == Orvix.ini ]] || ln -s "$(realpath "$f")" "$SYSTEM/$(basename "$f")"
  done
  cat >"$SYSTEM/Orvix.ini" <<'INI'
[info]
Sign=Orvalen IniFile
[system]
type=d2u
[d2u]
wl1_plasticmask=1200
wl2_plasticmask=1140
wlt_plasticmask=950
autoclassification=0
autoblobanalysis=1
NofPlastics=4
Plastic1=PP
Plastic2=PE
Plastic3=PET
Plastic4=PS
INI
  export ORVALEN_PROGRAM_FOLDER="$SYSTEM"
  SAMPLE="$BIN/plastics.sif"
  VIEWER+=(--apply-model)
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "${VIEWER[@]}" "$SAMPLE" "$@"
fi

if [[ $PLASTICS == 1 ]]; then
  SHOT="${ORVALEN_SCREENSHOT:-$BUILD_DIR/plastics-screenshot.png}"
else
  SHOT="${ORVALEN_SCREENSHOT:-$BUILD_DIR/screenshot.png}"
fi
echo "No display: running under a virtual display, screenshot to $SHOT"
# With openbox when it is there, so the windows are placed by a window manager as on a desktop.
ORVALEN_NO_SPLASH=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  if command -v openbox >/dev/null 2>&1; then openbox >/dev/null 2>&1 & sleep 1; fi
  exec "$@"' viewer "${VIEWER[@]}" --screenshot "$SHOT" "$SAMPLE" "$@"
echo "Screenshot saved: $SHOT"
