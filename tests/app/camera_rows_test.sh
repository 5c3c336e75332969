#!/usr/bin/env bash
# The depthscope binary with --device given more than once, on two vcam devices of the static
# scene (VCAM_DEVICES=2):
#   camera_rows_test.sh SCENARIO VIEWER SCREEN_CHECK LIBVCAM WORK_DIR
# window: under a virtual X server (its own unless DISPLAY is set), an 800x600 window titled
#   after both devices shows device 0's pictures in the top row and device 1's in the row
#   below, each exactly as the one-camera viewer shows its device; the console lines start
#   with "0<tab>" or "1<tab>", each the sample of its device's frame, both devices write them,
#   and Escape ends the run with status 0 and nothing on standard error.
# scaled: --depth 640x480: the rows share the window's height, each laid out as the chosen-size
#   layout lays out a window, at 800x600 and again after a resize to 1000x700.
# frames: without a window, --frames 40: exactly 40 lines per device, nothing else, status 0.
# one-camera: a single --device writes its lines without a prefix, as it always did.
# refused: the cases a choice of several cameras refuses before the window opens, each with
#   its exact line on standard error, nothing on standard output, status 1.
set -uo pipefail
scenario="$1" viewer="$2" check="$3" libvcam="$4" work="$5"

if [[ "$scenario" == window || "$scenario" == scaled ]]; then
  # shellcheck source=../toolkit/screenshot.sh
  source "$(dirname "$0")/../toolkit/screenshot.sh"
  gui_own_display "$0" "$@"
fi

mkdir -p "$work"
rm -f "$work"/*
out="$work/out.txt" err="$work/err.txt"
export VCAM_SCENE=static VCAM_DEVICES=2
unset VCAM_FAULTS VCAM_TRACE VCAM_FPS
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$work/registry.reg"
export DEPTHSCOPE_REGISTRY="$work/registry.reg"

fail() {
  echo "FAIL: $scenario: $*" >&2
  echo "--- viewer stdout (first lines)" >&2
  head -n 10 "$out" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  [[ -n "${GUI_PID:-}" ]] && kill "$GUI_PID" 2>/dev/null
  exit 1
}

sample0="$("$check" --device-sample 0)" || fail "no sample of device 0"
sample1="$("$check" --device-sample 1)" || fail "no sample of device 1"

# count_lines LINE: how many console lines are exactly LINE.
count_lines() { grep -cxF -- "$1" "$out"; }

case "$scenario" in
  window)
    gui_start "$out" "$err" "$viewer" --device 0 --device 1
    gui_wait_window '^depthscope: depthscope virtual camera \| depthscope virtual camera 2$' ||
      fail "no window naming both devices"
    [[ "$(gui_geometry)" == "800x600" ]] || fail "window is $(gui_geometry), want 800x600"
    gui_wait_line "$out" $'^1\t' || fail "no depth frame of device 1"
    gui_wait_line "$out" $'^0\t' || fail "no depth frame of device 0"
    deadline=$((SECONDS + GUI_TIMEOUT))
    until gui_capture "$work/rows.png" && gui_raw "$work/rows.png" "$work/rows.rgb" &&
      "$check" "$work/rows.rgb" 800 600 rows 2 2>"$work/rows.check"; do
      ((SECONDS < deadline)) || { cat "$work/rows.check" >&2; fail "the rows are not both devices' pictures (last capture $work/rows.png)"; }
      sleep 0.5
    done
    gui_key Escape || fail "cannot send Escape"
    gui_wait_exit
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    [[ ! -s "$err" ]] || fail "diagnostics on working cameras"
    total="$(wc -l <"$out")"
    zero="$(count_lines "0	$sample0")" one="$(count_lines "1	$sample1")"
    ((zero > 0 && one > 0)) || fail "device 0 wrote $zero lines, device 1 $one"
    ((zero + one == total)) || fail "$((total - zero - one)) of $total lines are neither device's"
    ;;
  scaled)
    # check_scaled NAME WIDTHxHEIGHT: captures until the rows show the 640x480 depth choice.
    check_scaled() {
      local name="$1" size="$2" deadline=$((SECONDS + GUI_TIMEOUT)) w h
      until gui_capture "$work/$name.png" && read -r w h <<<"$(gui_size "$work/$name.png")" &&
        [[ "${w}x${h}" == "$size" ]] && gui_raw "$work/$name.png" "$work/$name.rgb" &&
        "$check" "$work/$name.rgb" "$w" "$h" scaled-rows 2 640 480 2>"$work/$name.check"; do
        ((SECONDS < deadline)) || { cat "$work/$name.check" >&2; fail "$name: the rows are not laid out as chosen sizes are (last capture $work/$name.png)"; }
        sleep 0.5
      done
    }
    gui_start "$out" "$err" "$viewer" --device 0 --device 1 --depth 640x480
    gui_wait_window '^depthscope: depthscope virtual camera \| depthscope virtual camera 2$' ||
      fail "no window naming both devices"
    gui_wait_line "$out" $'^1\t' || fail "no depth frame of device 1"
    check_scaled window 800x600
    xdotool windowsize "$GUI_WID" 1000 700 || fail "cannot resize the window"
    gui_wait_geometry 1000x700 || fail "the window did not take the new size"
    check_scaled resized 1000x700
    gui_key Escape || fail "cannot send Escape"
    gui_wait_exit
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    [[ ! -s "$err" ]] || fail "diagnostics on working cameras"
    ;;
  frames)
    unset DISPLAY WAYLAND_DISPLAY
    timeout 120 "$viewer" --no-window --frames 40 --device 0 --device 1 >"$out" 2>"$err"
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    [[ ! -s "$err" ]] || fail "diagnostics on working cameras"
    [[ "$(count_lines "0	$sample0")" == 40 ]] || fail "device 0 did not write exactly 40 lines"
    [[ "$(count_lines "1	$sample1")" == 40 ]] || fail "device 1 did not write exactly 40 lines"
    [[ "$(wc -l <"$out")" == 80 ]] || fail "lines other than the two devices' 40 each"
    ;;
  one-camera)
    unset DISPLAY WAYLAND_DISPLAY
    timeout 120 "$viewer" --no-window --frames 5 --device 1 >"$out" 2>"$err"
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    [[ "$(count_lines "$sample1")" == 5 && "$(wc -l <"$out")" == 5 ]] ||
      fail "one camera's lines are not its bare samples"
    ;;
  refused)
    unset DISPLAY WAYLAND_DISPLAY
    failed=0
    names="the devices: 0 depthscope virtual camera, 1 depthscope virtual camera 2"
    # refuse FAULT LINE ARGS...: the line, alone, on standard error, status 1.
    refuse() {
      local fault="$1" line="$2"
      shift 2
      timeout 60 "$viewer" --no-window --frames 3 "$@" >"$out" 2>"$err"
      local status=$?
      if ((status != 1)) || [[ -s "$out" || "$(cat "$err")" != "$line" ]]; then
        echo "FAIL: $fault: status $status (want 1)" >&2
        echo "--- stdout" >&2; head -n 3 "$out" >&2
        echo "--- stderr, want: $line" >&2; cat "$err" >&2
        failed=1
      fi
    }
    refuse "the same device twice is shown twice" \
      "depthscope: --device 1 and --device 1 both name device 1 (depthscope virtual camera 2): each camera is shown once" \
      --device 1 --device 1
    refuse "a number and a name of one device open it twice" \
      "depthscope: --device 0 and --device virtual camera both name device 0 (depthscope virtual camera): each camera is shown once" \
      --device 0 --device "virtual camera"
    refuse "a selector matching nothing is dropped" \
      "depthscope: no device has 'webcam' in its name; $names" \
      --device 0 --device webcam
    refuse "a place past the devices is dropped" \
      "depthscope: there is no device 2; $names" \
      --device 2 --device 0
    refuse "the first camera's refusal is lost behind the second's" \
      "depthscope: no device has 'first' in its name; $names" \
      --device first --device second
    refuse "a mode one camera lacks is read from the other only" \
      "depthscope: device 1 (depthscope virtual camera 2) offers no depth 160x120; it offers depth 320x240 at 30 fps, 640x480 at 30 fps and colour 640x480 at 30 fps, 1280x720 at 30 fps, 320x240 at 30 fps" \
      --device 1 --device 0 --depth 160x120
    ((failed == 0)) || exit 1
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS: $scenario"
