#!/usr/bin/env bash
# End-to-end check of the panel's 3D view under a virtual X server (its own unless DISPLAY is
# set), with vcam's static scene, by screenshots of the depth picture's place (320 x 240, top
# left):
#   viewer_view3d_test.sh VIEWER SCREEN_CHECK LIBVCAM WORK_DIR X11_FRAMES [SHOT.png]
# --panel --view-3d opens with points there (not the viewer's grey picture); a left drag changes
# the picture; r returns to the first picture pixel for pixel; so does the Reset view button after
# a right drag and a scroll; the checkbox off brings back the viewer's own pictures. With SHOT,
# the window after the left drag is also saved there (the README's picture).
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"
# shellcheck source=../support/gui_frames.sh
source "$(dirname "$0")/../support/gui_frames.sh"

viewer="$1" check="$2" libvcam="$3" work="$4" frames_tool="$5" shot="${6:-}"

rm -rf "$work"
mkdir -p "$work"
out="$work/out.txt"
err="$work/err.txt"

fail() {
  echo "FAIL: $*" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

export VCAM_SCENE=static
unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS DEPTHSCOPE_PANEL_STATE
store="$work/registry.reg"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$store"
export DEPTHSCOPE_REGISTRY="$store"

# Where the panel's 3D controls are (800 x 600, ImGui's font, the live camera's layout).
VIEW_CHECKBOX="17 468"
RESET_BUTTON="127 468"
VIEW_MIDDLE="160 120"

drawn() {
  gui_wait_frames "$frames_tool" "$1" && return 0
  gui_alive || fail "the viewer ended while $1 more draws were awaited"
  fail "the viewer did not draw $1 more times in ${GUI_TIMEOUT}s"
}
point() { xdotool mousemove --window "$GUI_WID" "$1" "$2" || fail "cannot move the pointer"; }
click() {
  point "$1" "$2"
  drawn 3
  xdotool click 1 || fail "cannot click"
}
# drag BUTTON DX DY: from the view's middle, in steps that the viewer sees one by one.
drag() {
  local button="$1" dx="$2" dy="$3" step
  # shellcheck disable=SC2086
  point $VIEW_MIDDLE
  drawn 3
  xdotool mousedown "$button" || fail "cannot press button $button"
  drawn 3
  for step in 1 2 3 4 5; do
    point $((160 + dx * step / 5)) $((120 + dy * step / 5))
    drawn 2
  done
  xdotool mouseup "$button" || fail "cannot release button $button"
  drawn 3
}
# view NAME: the 3D view's place in a fresh screenshot, as NAME.png.
view() {
  drawn 3
  gui_capture "$work/$1-window.png" || fail "no capture"
  convert "$work/$1-window.png" -crop 320x240+0+0 +repage "$work/$1.png" || fail "no crop"
}
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1; }

cd "$work" || exit 1
gui_start "$out" "$err" "$viewer" --panel --view-3d
gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window"
gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
# Away from the view, so that nothing but the frames moves it.
point 700 580
view first

# Points, not the viewer's grey picture: the ball is green.
read -r r g b < <(gui_pixel "$work/first.png" 74 152)
((g > r + 40 && g > b + 40)) || fail "the ball's point is $r $g $b, not green: no coloured points"

drag 1 60 10
view orbited
[[ "$(differing first orbited)" != 0 ]] || fail "a left drag left the picture as it was"
[[ -n "$shot" ]] && cp "$work/orbited-window.png" "$shot"

gui_key r || fail "cannot send r"
view reset-by-key
[[ "$(differing first reset-by-key)" == 0 ]] ||
  fail "r does not return to the first picture: $(differing first reset-by-key) pixels differ"

drag 3 -40 20
point $VIEW_MIDDLE
xdotool click 4 click 4 || fail "cannot scroll"
view panned
[[ "$(differing first panned)" != 0 ]] || fail "a right drag and a scroll left the picture as it was"
click $RESET_BUTTON
point 700 580
view reset-by-button
[[ "$(differing first reset-by-button)" == 0 ]] ||
  fail "Reset view does not return to the first picture: $(differing first reset-by-button) differ"

# Off: the viewer's own pictures again.
click $VIEW_CHECKBOX
point 700 580
drawn 5
gui_capture "$work/off.png" && gui_raw "$work/off.png" "$work/off.rgb" || fail "no capture"
"$check" "$work/off.rgb" 800 600 none panel 2>"$work/off.check" ||
  fail "with the 3D view off the pictures are not the viewer's: $(cat "$work/off.check")"

gui_key Escape || fail "cannot send Escape"
gui_wait_exit
status=$?
[[ $status -eq 0 ]] || fail "exit status $status, want 0"
grep -q . "$err" && fail "the viewer wrote diagnostics"
echo "PASS"
