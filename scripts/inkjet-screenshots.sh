#!/usr/bin/env bash
# Screenshots of the ink-jet windows as a user sees them: the viewer (ORVALEN_SHOW_INKJET=1) under Xvfb with
# openbox, driven with xdotool at fixed places of a 1600 x 1000 screen, on the bundled sample scan, a small colour
# table (scripts/make-inkjet-table.py), a profiling chart fitting the sample's colour chart, a calibration pattern
# on its grey patches, a synthetic L*a*b* TIFF for the converter and a larger scan for the progress window.
# Usage: inkjet-screenshots.sh [BIN_DIR] [OUT_DIR] (defaults build/bin and build/inkjet-shots). Writes
# OUT_DIR/inkjet-<name>.png and prints the window list (wmctrl -l) at each shot.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$(realpath "${1:-build/bin}")"
OUT="$(realpath -m "${2:-build/inkjet-shots}")"
for tool in Xvfb openbox xdotool wmctrl import python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 77; }
done
mkdir -p "$OUT"
W="$(mktemp -d)"
XVFB_PID="" WM_PID="" APP_PID=""
cleanup() {
  for pid in "$APP_PID" "$WM_PID" "$XVFB_PID"; do [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$W"
}
trap cleanup EXIT

# ------------------------------------------------------------------------------------------------ the files
mkdir -p "$W/program" "$W/files" "$W/out" "$W/runtime" "$W/home"
chmod 700 "$W/runtime"
for f in "$BIN"/*; do
  case "$(basename "$f")" in orvalen | orvalen-cli | *.sif | settings | recentfiles) ;; *) [[ -f "$f" ]] && cp "$f" "$W/program/" ;; esac
done
cp "$BIN/sample.sif" "$W/files/"
python3 scripts/make-inkjet-table.py "$W/files/table.clm"
"$BIN/orvalen-cli" make-sample "$W/files/big.sif" --lines 1500 --samples 2000 --bands 31 --first 400 --step 10 >/dev/null
python3 - "$W" <<'PY'
import math, random, struct, sys
w = sys.argv[1]
# The sample's colour chart: 6 x 4 patches in a 92 x 53 mm frame.
rows, cols = 4, 6
s = ('<PatternProfile><Info Firm="3" Version="1" Description="CMYK chart" mmx="92" mmy="53"/>'
     '<Patches Height="10.5" Width="12" NPatches="24" NRows="4" NColumns="6">')
for r in range(rows):
    for c in range(cols):
        s += '<L%d X="%g" Y="%g" Row="%d" Column="%d"/>' % (r * cols + c, 1.6 + 15.35 * c, 1.4 + 13.1 * r, r, c)
open(w + '/files/chart.tpm', 'w').write(s + '</Patches></PatternProfile>')
# The calibration pattern on the chart's grey row: four greys from dark to light, black masstone, white paper.
X = lambda c: '%d' % math.ceil(1.6 + 15.35 * c)  # whole millimetres, inside the patch
s = ('<?xml version="1.0"?><PatternProfile><Info Firm="1" Version="1" Description="Grey ramp" mmx="92" mmy="53"/>'
     '<Levels Height="9" Width="11" NLevels="4">')
for i, c in enumerate((4, 3, 2, 1)):
    s += '<L%d X="%s" Y="41" CV="%d"/>' % (i, X(c), 80 - 20 * i)
s += ('</Levels><References Height="9" Width="11" NLevels="2"><L0 X="%s" Y="41" CV="100"/>'
      '<L1 X="%s" Y="41" CV="0"/></References></PatternProfile>') % (X(5), X(0))
open(w + '/program/Pattern4A.xml', 'w').write(s)
# An uncompressed 8-bit L*a*b* TIFF of 6000 x 4000 noisy pixels, one line per strip.
width, height = 6000, 4000
random.seed(1)
src = bytes(random.randrange(256) for _ in range(width * 3 + 4096))
ifd = 8 + width * 3 * height
tags = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, 0), (259, 3, 1, 1), (262, 3, 1, 8), (273, 4, height, 0),
        (274, 3, 1, 1), (277, 3, 1, 3), (278, 4, 1, 1), (279, 4, height, 0), (284, 3, 1, 1)]
extra = ifd + 2 + len(tags) * 12 + 4
bits, offs, cnts = extra, extra + 6, extra + 6 + 4 * height
with open(w + '/files/noise.tif', 'wb') as f:
    f.write(b'II*\0' + struct.pack('<I', ifd))
    for y in range(height):
        k = (y * 7919) % 4096
        f.write(src[k:k + width * 3])
    f.write(struct.pack('<H', len(tags)))
    for tag, typ, count, value in tags:
        value = {258: bits, 273: offs, 279: cnts}.get(tag, value)
        f.write(struct.pack('<HHIHH', tag, typ, count, value, 0) if typ == 3 and count == 1
                else struct.pack('<HHII', tag, typ, count, value))
    f.write(struct.pack('<I', 0) + struct.pack('<HHH', 8, 8, 8))
    f.write(b''.join(struct.pack('<I', 8 + y * width * 3) for y in range(height)))
    f.write(b''.join(struct.pack('<I', width * 3) for y in range(height)))
PY

# ------------------------------------------------------------------------------------------------ display
mkfifo "$W/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$W/displayfd" >"$W/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 20 DISPLAY_NUMBER <"$W/displayfd"
export DISPLAY=":$DISPLAY_NUMBER" HOME="$W/home" XDG_CONFIG_HOME="$W/home/.config" XDG_CACHE_HOME="$W/home/.cache"
export XDG_RUNTIME_DIR="$W/runtime"
openbox >"$W/openbox.log" 2>&1 &
WM_PID=$!
sleep 1

wait_title() {  # exact title, seconds
  local tries=$(( ${2:-20} * 10 ))
  while ((tries-- > 0)); do wmctrl -l | sed 's/^[^ ]* *[^ ]* [^ ]* //' | grep -qxF "$1" && return 0; sleep 0.1; done
  echo "no window \"$1\" (screen in $OUT/failed.png)"; wmctrl -l; import -window root "$OUT/failed.png"; return 1
}
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep "${4:-0.6}"; }
answer_file() {  # the path into the open file dialog
  wait_title "$1" 10
  xdotool type --delay 10 "$2"
  xdotool key Return
  sleep 1
}
shot() {
  import -window root "$OUT/inkjet-$1.png"
  echo "== inkjet-$1.png"
  wmctrl -l | sed 's/^/   /'
}
start_viewer() {
  (cd "$W/files" && QT_QPA_PLATFORM=xcb ORVALEN_NO_SPLASH=1 ORVALEN_SHOW_INKJET=1 ORVALEN_PROGRAM_FOLDER="$W/program" \
    exec "$BIN/orvalen" "$W/files/$1") >"$W/orvalen.log" 2>&1 &
  APP_PID=$!
  wait_title "Image Reconstruction [$1]" 40
  # The first picture: its progress window comes and goes.
  sleep 3
}
stop_viewer() { kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""; sleep 0.5; }
open_setup() { click 62 27; click 135 92 1 1; wait_title "Ink-Jet Color Matching - Setup"; }
image_menu() {  # x of the image window's menu title, y of the item
  xdotool windowactivate --sync "$(xdotool search --name '^Image Reconstruction')" 2>/dev/null || true
  click "$1" 147 1 0.6
  click "$(($1 + 40))" "$2"
}
PROFILING=223 CALIBRATION=152
drag_chart() {
  xdotool mousemove 89 207 mousedown 3
  for i in 1 2 3 4 5 6 7 8; do xdotool mousemove $((89 + i * 102)) $((207 + i * 58)); sleep 0.1; done
  xdotool mousemove 904 674; sleep 0.2; xdotool mouseup 3; sleep 1
}

# ------------------------------------------------------------------------------------------------ run 1: progress
start_viewer big.sif
open_setup
click 912 223 1 1; answer_file Open "$W/files/table.clm"
click 678 561                 # Use Interpolation
click 901 844                 # OK
image_menu $PROFILING 169     # Start Elaboration
answer_file "Select Output File" "$W/out/big-cmyk.tif"
wait_title "L*a*b* -> CMYK conversion... [big.sif]" 10
sleep 1.2
shot start-elaboration-progress
for _ in $(seq 60); do wmctrl -l | grep -q "CMYK conversion" || break; sleep 0.5; done
stop_viewer

# ------------------------------------------------------------------------------------------------ run 2: windows
start_viewer sample.sif
open_setup
click 912 223 1 1; answer_file Open "$W/files/table.clm"
click 678 684                 # Ink-Jet Preview
click 678 561                 # Use Interpolation
shot tiff-param
click 801 340 1 1             # View Map
wait_title "Color Table"
shot view-cmyk
# Out of the way of the image window (its right edge is near x = 955).
wmctrl -r "Ink-Jet Color Matching - Setup" -e 0,1280,280,-1,-1
wmctrl -r "Color Table" -e 0,960,560,-1,-1
sleep 0.5

click 108 27; click 175 70 1 1   # Tools > Tif Lab -> Tif CMYK
wait_title "Tif File Color Converter"
shot tif-converter-idle
click 933 499 1 1; answer_file Open "$W/files/noise.tif"
click 933 568 1 1; answer_file "Save As" "$W/out/noise-cmyk.tif"
click 718 607 1 1.2             # Start Elaboration
shot tif-converter-running
wait_title Orvalen 120 && xdotool key Return
sleep 0.5
wmctrl -c "Tif File Color Converter"
sleep 0.5

# The profiling chart: its pattern, the marking with the yellow outlines, the zone window.
click 1546 439 1 1; answer_file Open "$W/files/chart.tpm"   # Pattern File "..."
image_menu $PROFILING 191      # Mark Pattern
drag_chart
shot pattern-outlines
image_menu $PROFILING 213      # Define Pattern Zone
wait_title "Pattern Zone"
shot pattern-zone
wmctrl -c "Pattern Zone"; sleep 0.5

# The measured table saved and loaded again: ready, with the chart kept; then a conversion with the preview.
xdotool windowactivate --sync "$(xdotool search --name '^Color Table$')"
click 979 568; click 1004 590 1 1   # File > Save
answer_file "Save As" "$W/out/measured.clm"
click 1546 350 1 1; answer_file Open "$W/out/measured.clm"   # Color Table File "..."
click 1533 971 1 1                                           # OK (stores Ink-Jet Preview)
image_menu $PROFILING 169      # Start Elaboration
answer_file "Select Output File" "$W/out/sample-cmyk.tif"
sleep 2
image_menu $PROFILING 235      # Preview
shot preview

# The calibration pattern on the grey patches and its analysis window.
image_menu $PROFILING 235      # Preview off again
image_menu $CALIBRATION 169    # Mark Pattern
drag_chart
image_menu $CALIBRATION 191    # Elaborate Pattern
wait_title "Pattern Analysis Result"
sleep 1
shot pattern-curve
echo "screenshots in $OUT"
