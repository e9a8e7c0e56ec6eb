#!/usr/bin/env bash
# Runs the viewer as a "merrow" installation on the Modbus simulator, with no hardware: a temporary program
# folder with the installation files and a signed "Orvix.ini" of type merrow, the simulator on TCP loopback as
# the motors' serial port (2), and the driver plug-in beside the executable. The light panel and the filter
# wheel come up connected to the simulated relay boards and drive. Without a display it runs under a virtual
# display and saves a screenshot (build/merrow-screenshot.png, or $ORVALEN_SCREENSHOT).
#   scripts/run-merrow-sim.sh [orvalen-sim-modbus options, e.g. --drop 0.1 --seed 3]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVALEN_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bin"
if [[ ! -x "$BIN/orvalen" || ! -x "$BIN/orvalen-sim-modbus" || ! -f "$BIN/libmbrw.so" ]]; then
  ./scripts/build.sh
fi
FOLDER=$(mktemp -d -t orvalen-merrow.XXXXXX)
coproc SIM { exec "$BIN/orvalen-sim-modbus" --tcp 0 "$@"; }
trap 'kill "$SIM_PID" 2>/dev/null || true; rm -rf "$FOLDER"' EXIT
read -r ADDR <&"${SIM[0]}"
for f in "$BIN"/*; do
  case "$(basename "$f")" in orvalen|orvalen-cli|orvalen-sim-modbus|libmbrw.so) ;; *) cp -r "$f" "$FOLDER/" ;; esac
done
printf '[info]\nSign=Orvalen IniFile\n[system]\ntype=merrow\n' > "$FOLDER/Orvix.ini"
export ORVALEN_PROGRAM_FOLDER="$FOLDER" ORVALEN_COM2="$ADDR"
echo "simulator at $ADDR, program folder $FOLDER"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  "$BIN/orvalen"
  exit
fi
SHOT="${ORVALEN_SCREENSHOT:-$BUILD_DIR/merrow-screenshot.png}"
ORVALEN_NO_SPLASH=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/orvalen" --screenshot "$(realpath -m "$SHOT")"
echo "Screenshot saved: $SHOT"
