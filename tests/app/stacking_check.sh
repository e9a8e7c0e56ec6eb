#!/usr/bin/env bash
# The viewer under a real window manager: Xvfb with openbox, driven with xdotool. Qt's offscreen platform has no
# stacking order, no window frames and no window-manager titles, so this is where they are checked:
#   - the window titles are exactly the program's own;
#   - the exit question, the "&Open" file dialog and the "not a Spectral Image file" error appear above the
#     stay-on-top image window and hold the keyboard, whether the main window or the image window was active,
#     and stay above when the user clicks the image window meanwhile;
#   - "Image Info" and "Color Reconstruction" open with their frames 30 pixels right of and below the image
#     window's frame;
#   - answering Yes to the exit question ends the program and writes its records.
# Usage: stacking_check.sh BIN_DIR OUT_DIR. Screenshots go to OUT_DIR when ImageMagick's `import` is there.
# Exits 77 (skipped) when Xvfb, openbox, xdotool, wmctrl, xprop or xwininfo is missing.
set -uo pipefail

BIN_DIR="${1:?usage: stacking_check.sh BIN_DIR OUT_DIR}"
OUT_DIR="${2:?usage: stacking_check.sh BIN_DIR OUT_DIR}"
SAMPLE="$BIN_DIR/sample.sif"

for tool in Xvfb openbox xdotool wmctrl xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
[[ -x "$BIN_DIR/orvalen" && -f "$SAMPLE" ]] || { echo "FAIL: no $BIN_DIR/orvalen or $SAMPLE"; exit 1; }

mkdir -p "$OUT_DIR"
rm -f "$OUT_DIR"/*.png
WORK="$(mktemp -d)"
XVFB_PID="" WM_PID="" APP_PID=""
cleanup() {
  for pid in "$APP_PID" "$WM_PID" "$XVFB_PID"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

# Polls `$@` every 100 ms for up to $TIMEOUT seconds.
TIMEOUT=20
wait_for() {
  local tries=$((TIMEOUT * 10))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# ------------------------------------------------------------------------------------------ the display and WM

mkfifo "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/displayfd" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 20 DISPLAY_NUMBER <"$WORK/displayfd" || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$DISPLAY_NUMBER"

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_CACHE_HOME="$WORK/home/.cache"
mkdir -p "$HOME"
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for wm_running || { echo "FAIL: openbox did not start"; cat "$WORK/openbox.log"; exit 1; }

# ------------------------------------------------------------------------------------------ window helpers

hex() { printf '0x%x' "$(($1))"; }
# Managed windows, bottom to top.
stacking() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ','); do hex "$id"; echo; done
}
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'; }
# The managed window titled exactly $1 (the newest when there are several).
window_titled() {
  local id found=""
  for id in $(stacking); do [[ "$(title_of "$id")" == "$1" ]] && found="$id"; done
  [[ -n "$found" ]] && echo "$found"
}
has_window() { window_titled "$1" >/dev/null; }
no_window() { ! window_titled "$1" >/dev/null; }
active_window() { hex "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p' | cut -d, -f1)"; }
focus_window() { hex "$(xdotool getwindowfocus)"; }
# Top-left corner of the window manager's frame: the window's place minus the frame's left and top extents.
frame_origin() {
  local x y extents left top
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')
  left=$(echo "$extents" | cut -d, -f1 | tr -d ' ')
  top=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
  echo "$((x - ${left:-0})) $((y - ${top:-0}))"
}
screenshot() {
  command -v import >/dev/null 2>&1 && import -window root "$OUT_DIR/$1.png" 2>/dev/null && echo "screenshot: $OUT_DIR/$1.png"
}
describe() {
  local id
  echo "  stacking (bottom to top):"
  for id in $(stacking); do echo "    $id \"$(title_of "$id")\""; done
  echo "  active $(active_window), keyboard focus $(focus_window)"
}

# A box or dialog titled $2 that must be the topmost window, active and holding the keyboard; $1 names the case.
expect_on_top() {
  local what="$1" title="$2" box top
  if ! TIMEOUT=10 wait_for has_window "$title"; then
    fail "$what: no window \"$title\" appeared"
    describe
    return 1
  fi
  box=$(window_titled "$title")
  is_settled() { [[ "$(stacking | tail -1)" == "$box" && "$(active_window)" == "$box" && "$(focus_window)" == "$box" ]]; }
  TIMEOUT=5 wait_for is_settled
  top=$(stacking | tail -1)
  if [[ "$top" == "$box" && "$(active_window)" == "$box" && "$(focus_window)" == "$box" ]]; then
    pass "$what: \"$title\" is on top of every window, active, with the keyboard"
  else
    fail "$what: \"$title\" ($box) is not on top with the keyboard"
    describe
  fi
}

close_with_escape() {
  xdotool key Escape
  TIMEOUT=10 wait_for no_window "$1" || fail "\"$1\" did not close on Escape"
}

menu_command() {  # window, then the keys that pick the command from its "&File" menu
  local window="$1"
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1
  TIMEOUT=5 wait_for eval '[[ "$(active_window)" == "'"$window"'" ]]'
  xdotool key alt+f
  sleep 0.3
  xdotool key "$@"
}

expect_offset() {  # title of the dialog, image window
  local dialog image ix iy dx dy
  dialog=$(window_titled "$1")
  read -r ix iy <<<"$(frame_origin "$2")"
  sleep 0.3  # a frame placed again after the window manager framed the window moves once more
  read -r dx dy <<<"$(frame_origin "$dialog")"
  if ((dx - ix == 30 && dy - iy == 30)); then
    pass "\"$1\" frame at ($dx, $dy), 30 pixels right of and below the image window's frame ($ix, $iy)"
  else
    fail "\"$1\" frame at ($dx, $dy): offset ($((dx - ix)), $((dy - iy))) from the image window's frame ($ix, $iy), not (30, 30)"
  fi
}

# ------------------------------------------------------------------------------------------ the program

PROGRAM="$WORK/program"
mkdir -p "$PROGRAM" "$WORK/runtime" "$WORK/files"
chmod 700 "$WORK/runtime"
for f in "$BIN_DIR"/*; do
  case "$(basename "$f")" in
    orvalen | orvalen-cli | *.sif | settings | recentfiles) ;;
    *) [[ -f "$f" ]] && cp "$f" "$PROGRAM/" ;;
  esac
done
cp "$SAMPLE" "$WORK/files/sample.sif"
echo "not a spectral image" >"$WORK/files/broken.sif"

QT_QPA_PLATFORM=xcb ORVALEN_NO_SPLASH=1 ORVALEN_PROGRAM_FOLDER="$PROGRAM" XDG_RUNTIME_DIR="$WORK/runtime" \
  "$BIN_DIR/orvalen" "$WORK/files/sample.sif" >"$WORK/orvalen.log" 2>&1 &
APP_PID=$!

MAIN_TITLE="Orvalen Viewer"
IMAGE_TITLE="Image Reconstruction [sample.sif]"
if ! TIMEOUT=60 wait_for has_window "$IMAGE_TITLE"; then
  echo "FAIL: no image window"
  describe
  cat "$WORK/orvalen.log"
  exit 1
fi
MAIN=$(window_titled "$MAIN_TITLE")
IMAGE=$(window_titled "$IMAGE_TITLE")
sleep 1  # the first picture
screenshot 01-started

# Titles: exactly the program's own, nothing appended.
[[ -n "$MAIN" ]] && pass "main window titled \"$MAIN_TITLE\"" || fail "no window titled exactly \"$MAIN_TITLE\""
[[ -n "$IMAGE" ]] && pass "image window titled \"$IMAGE_TITLE\"" || fail "no window titled exactly \"$IMAGE_TITLE\""
if [[ -z "$MAIN" || -z "$IMAGE" ]]; then describe; exit 1; fi

# "&Quit" from the main window's menu: the main window is active, the image window stays on top of it.
menu_command "$MAIN" q
expect_on_top "Quit from the main window" "Orvalen"
screenshot 02-quit-from-main-window
# The user clicks the image window while the question waits: the question stays above it.
read -r ix iy <<<"$(frame_origin "$IMAGE")"
xdotool mousemove $((ix + 200)) $((iy + 200)) click 1
sleep 0.5
expect_on_top "Quit, after a click on the image window" "Orvalen"
screenshot 03-quit-after-click-on-image
close_with_escape "Orvalen"
kill -0 "$APP_PID" 2>/dev/null && pass "No to the exit question keeps the program running" ||
  fail "the program ended after No"

# The main window is closed through the window manager while the image window is active.
xdotool windowactivate --sync "$IMAGE" >/dev/null 2>&1
wmctrl -i -c "$MAIN"
expect_on_top "Quit while the image window is active" "Orvalen"
screenshot 04-quit-with-image-active
close_with_escape "Orvalen"

# "&Open": the file dialog, then opening a broken file and a good one together.
menu_command "$MAIN" o
expect_on_top "the Open dialog" "Open"
screenshot 05-open-dialog
xdotool type --delay 10 "$WORK/files/"
xdotool key Return
sleep 0.5
xdotool type --delay 10 '"broken.sif" "sample.sif"'
xdotool key Return
expect_on_top "opening a broken file with a good one" "Orvalen"
screenshot 06-not-a-spectral-image
xdotool key Return
TIMEOUT=10 wait_for no_window "Orvalen" || fail "the error box did not close"
two_images() { (($(for id in $(stacking); do title_of "$id"; echo; done | grep -cxF "$IMAGE_TITLE") == 2)); }
TIMEOUT=30 wait_for two_images && pass "the good file opened after the error" || fail "the good file did not open"
IMAGE=$(window_titled "$IMAGE_TITLE")  # the newest image window
sleep 1

# "Image Info" and "Color Reconstruction" of the image window, after it has been moved.
wmctrl -i -r "$IMAGE" -e 0,300,200,-1,-1
sleep 0.5
menu_command "$IMAGE" i
if TIMEOUT=10 wait_for has_window "Image Info"; then
  expect_offset "Image Info" "$IMAGE"
  screenshot 07-image-info
  close_with_escape "Image Info"
else
  fail "no Image Info window"
fi
menu_command "$IMAGE" Down Return
if TIMEOUT=10 wait_for has_window "Color Reconstruction"; then
  expect_offset "Color Reconstruction" "$IMAGE"
  screenshot 08-color-reconstruction
  close_with_escape "Color Reconstruction"
else
  fail "no Color Reconstruction window"
fi

# Yes to the exit question ends the program, which writes its records.
menu_command "$MAIN" q
expect_on_top "Quit to the end" "Orvalen"
xdotool key Return
ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
if TIMEOUT=20 wait_for ended; then
  wait "$APP_PID"
  status=$?
  APP_PID=""
  ((status == 0)) && pass "the program ended with status 0" || fail "the program ended with status $status"
  [[ -s "$PROGRAM/settings" && -s "$PROGRAM/recentfiles" ]] && pass "settings and recent files written" ||
    fail "settings or recent files not written"
else
  fail "Yes to the exit question did not end the program"
fi

if ((FAILURES > 0)); then
  echo "$FAILURES check(s) failed; program output:"
  cat "$WORK/orvalen.log"
  exit 1
fi
echo "all window checks passed"
