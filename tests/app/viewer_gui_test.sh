#!/usr/bin/env bash
# End-to-end checks of the depthscope binary on vcam's static scene, under a virtual X server
# (its own, started here, unless DISPLAY is set):
#   viewer_gui_test.sh render|fullscreen|noruntime|infrared|scaled|save-ply VIEWER SCREEN_CHECK X11_CLOSE LIBVCAM WORK_DIR
# render: both pictures and the background on screen, h/v/H/V and digits, the console lines,
#   Escape ending with status 0.
# fullscreen: f and F to full screen and back with the pictures at the top left, closing the
#   window ending with status 0.
# infrared: --ir shows vcam's infrared picture, as grey, where colour was, mirrored by h and
#   v as colour is; the console lines are those of the camera's depth, as without --ir.
# noruntime: no runtime registered: the window shows only the background, one diagnostic line
#   per pipeline on standard error, nothing on standard output, Escape ending with status 0.
# scaled: --depth 640x480: every console line is the 640x480 frame's sample at row 240, column
#   240 (a flat wall here; the V4L2 model's test tells the place apart); the pictures fill the window's halves keeping their aspect, at 800x600 and again after
#   the window is resized to 1000x700.
# save-ply: with --save-ply FILE, Escape ends with status 0 and FILE is the coloured point cloud
#   of a frame, the window and its diagnostics as without the option.
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"

scenario="$1" viewer="$2" check="$3" closer="$4" libvcam="$5" work="$6"

mkdir -p "$work"
rm -f "$work"/*
out="$work/out.txt"
err="$work/err.txt"

fail() {
  echo "FAIL: $*" >&2
  echo "--- viewer stdout (first lines)" >&2
  head -n 20 "$out" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

export VCAM_SCENE=static
unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS
store="$work/registry.reg"
if [[ "$scenario" == noruntime ]]; then
  rm -f "$store"
else
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
    "$libvcam" >"$store"
fi
export DEPTHSCOPE_REGISTRY="$store"

# check_shot NAME WIDTHxHEIGHT MODE [ir]: captures the window until it passes the screen check
# in MODE; a key's effect lands with the next frames, and a resize with a later one.
check_shot() {
  local name="$1" size="$2" mode="$3" picture="${4-}" deadline=$((SECONDS + GUI_TIMEOUT)) w h
  while ((SECONDS < deadline)); do
    if gui_capture "$work/$name.png" && read -r w h <<<"$(gui_size "$work/$name.png")" &&
      [[ "${w}x${h}" == "$size" ]] && gui_raw "$work/$name.png" "$work/$name.rgb" &&
      "$check" "$work/$name.rgb" "$w" "$h" "$mode" ${picture:+"$picture"} 2>"$work/$name.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$work/$name.check" >&2
  fail "$name: the window does not show '$mode' (last capture $work/$name.png)"
}

# check_scaled_shot NAME WIDTHxHEIGHT: as check_shot, for the pictures of a 640x480 depth choice.
check_scaled_shot() {
  local name="$1" size="$2" deadline=$((SECONDS + GUI_TIMEOUT)) w h
  while ((SECONDS < deadline)); do
    if gui_capture "$work/$name.png" && read -r w h <<<"$(gui_size "$work/$name.png")" &&
      [[ "${w}x${h}" == "$size" ]] && gui_raw "$work/$name.png" "$work/$name.rgb" &&
      "$check" "$work/$name.rgb" "$w" "$h" scaled 640 480 2>"$work/$name.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$work/$name.check" >&2
  fail "$name: the window does not show the scaled pictures (last capture $work/$name.png)"
}

expect_exit_clean() {
  gui_wait_exit
  local status=$?
  [[ $status -eq 0 ]] || fail "exit status $status, want 0"
}

# Every console line is the static frame's sample 38520.
expect_console_lines() {
  local sample bad
  sample="$("$check" --sample)" || fail "no expected sample"
  [[ -s "$out" ]] || fail "no console lines"
  bad="$(grep -cvx -- "$sample" "$out")"
  [[ "$bad" == 0 ]] || fail "$bad console lines are not '$sample'"
}

options=()
[[ "$scenario" == infrared ]] && options=(--ir)
[[ "$scenario" == scaled ]] && options=(--depth 640x480)
[[ "$scenario" == save-ply ]] && options=(--save-ply "$work/cloud.ply")
gui_start "$out" "$err" "$viewer" "${options[@]}"
# The title names the device the pictures come from; without a runtime it stays the program's.
if [[ "$scenario" == noruntime ]]; then
  gui_wait_window '^depthscope$' || fail "no window"
else
  gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window naming the device"
fi
[[ "$(gui_geometry)" == "800x600" ]] || fail "window is $(gui_geometry), want 800x600"

case "$scenario" in
  render)
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    check_shot window 800x600 none
    # Each step shows the flags after all keys so far; a digit that toggled anything would
    # leave the picture in a state that the next check never sees.
    gui_key h || fail "cannot send keys"
    check_shot h 800x600 h
    gui_key v || fail "cannot send keys"
    check_shot hv 800x600 hv
    gui_key shift+h || fail "cannot send keys"
    check_shot v 800x600 v
    gui_key 1 0 9 shift+v || fail "cannot send keys"
    check_shot none 800x600 none
    gui_key 5 h 7 || fail "cannot send keys"
    check_shot digits 800x600 h
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    expect_console_lines
    grep -q depthscope "$err" && fail "diagnostics on a working camera"
    ;;
  fullscreen)
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    gui_key f || fail "cannot send f"
    gui_wait_geometry 1024x768 || fail "f did not switch to full screen"
    check_shot fullscreen 1024x768 none
    gui_key shift+f || fail "cannot send F"
    gui_wait_geometry 800x600 || fail "F did not return to the window"
    check_shot windowed 800x600 none
    gui_close "$closer" || fail "cannot ask the window to close"
    expect_exit_clean
    expect_console_lines
    ;;
  infrared)
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    check_shot infrared 800x600 none ir
    gui_key h v || fail "cannot send keys"
    check_shot infrared_hv 800x600 hv ir
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    expect_console_lines
    grep -q depthscope "$err" && fail "diagnostics on a working camera"
    ;;
  save-ply)
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    check_shot window 800x600 none
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    [[ ! -s "$err" ]] || fail "diagnostics with --save-ply"
    head -n 10 "$work/cloud.ply" | grep -qx 'format binary_little_endian 1.0' ||
      fail "no binary PLY written at the end"
    head -n 10 "$work/cloud.ply" | grep -qx 'property uchar red' || fail "the cloud has no colours"
    vertices="$(head -n 10 "$work/cloud.ply" | sed -n 's/^element vertex //p')"
    ((vertices > 10000)) || fail "the cloud holds $vertices points"
    ;;
  noruntime)
    gui_wait_line "$err" 'colour stream' || fail "no diagnostic for the colour pipeline"
    check_shot empty 800x600 empty
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    [[ ! -s "$out" ]] || fail "standard output is not empty"
    mapfile -t lines < <(grep '^depthscope: ' "$err")
    ((${#lines[@]} == 2)) || fail "want two diagnostic lines"
    for line in "${lines[@]}"; do
      [[ "$line" == *"no camera runtime is registered"* && "$line" == *"$store"* &&
        "$line" == *'"Core"'* ]] || fail "diagnostic does not name the cause, store and value: $line"
    done
    [[ "${lines[0]}" == *"depth stream"* && "${lines[1]}" == *"colour stream"* ]] ||
      fail "want the depth pipeline's line, then the colour pipeline's"
    ;;
  scaled)
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    check_scaled_shot window 800x600
    xdotool windowsize "$GUI_WID" 1000 700 || fail "cannot resize the window"
    gui_wait_geometry 1000x700 || fail "the window did not take the new size"
    check_scaled_shot resized 1000x700
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    sample="$("$check" --sample 640 480)" || fail "no expected sample"
    bad="$(grep -cvx -- "$sample" "$out")"
    [[ -s "$out" && "$bad" == 0 ]] || fail "$bad console lines are not '$sample'"
    grep -q depthscope "$err" && fail "diagnostics on a working camera"
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"
