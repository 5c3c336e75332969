#!/usr/bin/env bash
# End-to-end checks of the toolkit through its probe program, under a virtual X server of its
# own unless DISPLAY is set:
#   toolkit_gui_test.sh render|fullscreen PROBE PROBE_CHECK X11_CLOSE WORK_DIR
# render: the pictures and the gradient on screen, key codes, Escape ending with status 0.
# fullscreen: f and F switching to full screen and back, closing the window ending with status 0.
set -uo pipefail
# shellcheck source=screenshot.sh
source "$(dirname "$0")/screenshot.sh"
gui_own_display "$0" "$@"

scenario="$1" probe="$2" check="$3" closer="$4" work="$5"

mkdir -p "$work"
rm -f "$work"/*
out="$work/out.txt"
err="$work/err.txt"

fail() {
  echo "FAIL: $*" >&2
  echo "--- probe stdout" >&2
  cat "$out" >&2
  echo "--- probe stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

# check_shot NAME WIDTHxHEIGHT: captures the window until its picture passes the probe's checks;
# right after a resize the next frame may not have landed yet.
check_shot() {
  local name="$1" size="$2" deadline=$((SECONDS + GUI_TIMEOUT)) w h
  while ((SECONDS < deadline)); do
    if gui_capture "$work/$name.png" && read -r w h <<<"$(gui_size "$work/$name.png")" &&
      [[ "${w}x${h}" == "$size" ]] && gui_raw "$work/$name.png" "$work/$name.rgb" &&
      "$check" "$work/$name.rgb" "$w" "$h" 2>"$work/$name.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$work/$name.check" >&2
  fail "$name: the window's picture is wrong (last capture $work/$name.png)"
}

# expect_exit_clean: the program ends with status 0 after its exit notice and its destruction.
expect_exit_clean() {
  gui_wait_exit
  local status=$?
  [[ $status -eq 0 ]] || fail "exit status $status, want 0"
  [[ "$(grep -E '^(exit|destroyed)$' "$out" | xargs)" == "exit destroyed" ]] ||
    fail "want the exit notice, then the application destroyed"
}

gui_start "$out" "$err" "$probe"
gui_wait_window '^toolkit-probe$' || fail "no window"
gui_wait_line "$out" '^ready$' || fail "no frames drawn"
[[ "$(gui_geometry)" == "800x600" ]] || fail "window is $(gui_geometry), want 800x600"

case "$scenario" in
  render)
    check_shot window 800x600
    # An unallocated image is drawn every frame but reported once.
    [[ "$(grep -c 'never allocated' "$err")" == 1 ]] || fail "want one warning for the unallocated image"
    # Plain keys arrive as their characters; keys that type nothing above every code point.
    gui_key h shift+v 1 Left || fail "cannot send keys"
    left=$((0x110000 + 263)) # GLFW_KEY_LEFT
    gui_wait_line "$out" "^key $left\$" || fail "no code for the Left key"
    [[ "$(grep '^key ' "$out" | xargs)" == "key 104 key 86 key 49 key $left" ]] ||
      fail "key codes: want 104 86 49 $left, in order, each once"
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    # Read once the program has ended, so that a late key line cannot slip past.
    ! grep -q '^key 27$' "$out" || fail "Escape reached the application"
    ;;
  fullscreen)
    gui_key f || fail "cannot send f"
    gui_wait_geometry 1024x768 || fail "f did not switch to full screen"
    check_shot fullscreen 1024x768
    gui_key shift+f || fail "cannot send F"
    gui_wait_geometry 800x600 || fail "F did not return to the window"
    check_shot windowed 800x600
    [[ "$(grep '^key ' "$out" | xargs)" == "key 102 key 70" ]] || fail "want key codes 102 then 70"
    gui_close "$closer" || fail "cannot ask the window to close"
    expect_exit_clean
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"
