#!/usr/bin/env bash
# Runs the viewer as a "merrow" installation on the simulators, with no hardware: a temporary program folder
# with the installation files and a signed "Orvix.ini" of type merrow; the Modbus simulator on TCP loopback as
# the motors' serial port (2) and the shutter synchroniser's simulator on a pseudo-terminal as the port its
# "ShutSync.ini" names (1 unless $ORVALEN_SHUTSYNC_PORT says otherwise); the driver plug-in beside the
# executable. The light panel and the filter wheel come up connected to the simulated relay boards and drive,
# and "Time delay configuration" to the simulated synchroniser.
#
#   scripts/run-merrow-sim.sh [--look DIR] [orvalen-sim-modbus options, e.g. --drop 0.1 --seed 3]
#
# Options for the synchroniser's simulator go in $ORVALEN_SHUTSYNC_OPTIONS (e.g. "--status 5 --drop 0.1").
# With a display the viewer runs on it. Without one it runs under a virtual display and saves the program's own
# screenshot (build/merrow-screenshot.png, or $ORVALEN_SCREENSHOT). --look DIR runs it under a virtual display
# with a window manager, opens "Filter Wheel", "Light Panel", "XY Probe" and "Time delay configuration" from the
# menus, saves screenshots of the screen into DIR and ends the program.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVALEN_BUILD_DIR:-build}"
BIN="$BUILD_DIR/bin"
LOOK=""
if [[ "${1:-}" == "--look" ]]; then
  [[ -n "${2:-}" ]] || { echo "--look needs a folder" >&2; exit 2; }
  LOOK=$(realpath -m "$2")
  shift 2
fi
if [[ ! -x "$BIN/orvalen" || ! -x "$BIN/orvalen-sim-modbus" || ! -x "$BIN/orvalen-sim-shutsync" ||
      ! -f "$BIN/libmbrw.so" ]]; then
  ./scripts/build.sh
fi
SHUT_PORT="${ORVALEN_SHUTSYNC_PORT:-1}"
FOLDER=$(mktemp -d -t orvalen-merrow.XXXXXX)
coproc SIM { exec "$BIN/orvalen-sim-modbus" --tcp 0 "$@"; }
SIM_PID_SAVED=$SIM_PID
# The synchroniser's simulator takes control lines on its standard input; it gets none here and keeps serving.
# shellcheck disable=SC2086
"$BIN/orvalen-sim-shutsync" ${ORVALEN_SHUTSYNC_OPTIONS:-} </dev/null >"$FOLDER/.shutsync-pty" &
SHUT_PID=$!
trap 'kill "$SIM_PID_SAVED" "$SHUT_PID" 2>/dev/null || true; rm -rf "$FOLDER"' EXIT
read -r ADDR <&"${SIM[0]}"
for _ in $(seq 100); do
  [[ -s "$FOLDER/.shutsync-pty" ]] && break
  kill -0 "$SHUT_PID" 2>/dev/null || { echo "orvalen-sim-shutsync did not start" >&2; exit 1; }
  sleep 0.05
done
PTY=$(head -1 "$FOLDER/.shutsync-pty")
[[ -n "$PTY" ]] || { echo "orvalen-sim-shutsync printed no terminal" >&2; exit 1; }
rm -f "$FOLDER/.shutsync-pty"
for f in "$BIN"/*; do
  case "$(basename "$f")" in orvalen|orvalen-cli|orvalen-sim-*|libmbrw.so) ;; *) cp -r "$f" "$FOLDER/" ;; esac
done
printf '[info]\nSign=Orvalen IniFile\n[system]\ntype=merrow\n' > "$FOLDER/Orvix.ini"
printf '[Link]\nlink=0\nport=%s\n' "$SHUT_PORT" > "$FOLDER/ShutSync.ini"
export ORVALEN_PROGRAM_FOLDER="$FOLDER" ORVALEN_COM2="$ADDR" "ORVALEN_COM$SHUT_PORT=$PTY"
echo "Modbus simulator at $ADDR, synchroniser simulator at $PTY (port $SHUT_PORT), program folder $FOLDER"

if [[ -n "$LOOK" ]]; then
  mkdir -p "$LOOK"
  export BIN LOOK
  ORVALEN_NO_SPLASH=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    set -u
    openbox >/dev/null 2>&1 &
    sleep 1
    "$BIN/orvalen" &
    APP=$!
    # The main window, then the two windows a merrow start shows by itself.
    for _ in $(seq 60); do xdotool search --name "^Orvalen Viewer" >/dev/null 2>&1 && break; sleep 0.5; done
    sleep 3
    import -window root "$LOOK/1-start.png"
    main=$(xdotool search --name "^Orvalen Viewer" | head -1)
    # The menus from the keyboard: a menu opened by its accelerator starts on its first enabled entry.
    menu() {  # accelerator, number of Down presses
      xdotool windowactivate --sync "$main" 2>/dev/null
      xdotool key --clearmodifiers "alt+$1"
      sleep 0.7
      for ((k = 0; k < $2; ++k)); do xdotool key Down; done
      xdotool key Return
      sleep 2
    }
    menu s 2  # "&Setup" > "Light Panel"
    menu s 3  # "&Setup" > "Filter Wheel"
    menu m 0  # "&Motor" > "XY Probe"
    menu s 1  # "&Setup" > "Time Resolved": "Time delay configuration"
    import -window root "$LOOK/2-windows.png"
    for w in "Filter Wheel" "Light Panel" "XY Probe" "Time delay configuration"; do
      id=$(xdotool search --name "^$w\$" | head -1)
      if [[ -n "$id" ]]; then
        xdotool windowactivate --sync "$id" 2>/dev/null
        sleep 0.8
        import -window "$id" -frame "$LOOK/window-${w// /-}.png" 2>/dev/null || import -window "$id" "$LOOK/window-${w// /-}.png"
      else
        echo "window not found: $w" >&2
      fi
    done
    import -window root "$LOOK/3-last.png"
    kill "$APP" 2>/dev/null; sleep 1; kill -9 "$APP" 2>/dev/null
    true
  '
  echo "Screenshots in $LOOK"
  exit
fi
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  "$BIN/orvalen"
  exit
fi
SHOT="${ORVALEN_SCREENSHOT:-$BUILD_DIR/merrow-screenshot.png}"
ORVALEN_NO_SPLASH=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$BIN/orvalen" --screenshot "$(realpath -m "$SHOT")"
echo "Screenshot saved: $SHOT"
