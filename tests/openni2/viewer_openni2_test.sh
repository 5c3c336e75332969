#!/usr/bin/env bash
# The depthscope binary with the dispatching core registered, whose OpenNI2 back end
# (backends/10-openni2.so) finds the test driver through the real libOpenNI2 (LD_LIBRARY_PATH
# at the private driver folder), under a virtual X server of its own:
#   viewer_openni2_test.sh SCENARIO VIEWER SCREEN_CHECK DISPATCHER RECORD_FIXTURE WORK_DIR
# list: --list-devices names the test driver's device and its modes first, then vcam's.
# render: the window is titled after the test driver's device and shows its frames (vcam's
#   static scene) exactly as on vcam; every console line is the scene's sample (120, 120).
# replug: the device is unplugged twice for half a second: the lines stop and go on, nothing
#   is written on standard error, Escape ends with status 0.
# vanish: the device vanishes while its stream starts: one line names it, the window shows
#   the background only, nothing on standard output, Escape ends with status 0.
# nodrivers: OpenNI2 without drivers (LD_LIBRARY_PATH at a folder holding none) cannot
#   initialise: one line says so for both pipelines' sessions, and the virtual camera is shown.
# beside-vcam: --device twice, the test driver's device and vcam's: two rows, the test camera's
#   above vcam's, each the static scene; console lines "0<tab>" and "1<tab>" with its sample.
# beside-vcam-lost: without a window, the test camera unplugged for a second: vcam's lines go
#   on meanwhile, the test camera comes back, and each writes exactly its --frames count.
# choose: --device over the dispatching core, without a window: the test driver's device by
#   name, at --depth 640x480, prints its counted frames at row 240, column 240 (increasing
#   frame indices, not vcam's 3500); index 1 is vcam's device (its 3500); a depth size the
#   driver's device lacks is refused with one line naming what it offers, status 1.
# aligned: --aligned-depth without a window: the test driver's device registers its depth and
#   shows its frames; one whose driver cannot is refused with one line naming it, status 1,
#   nothing on standard output; vcam's depth, registered already, is taken as it is.
# panel-ir: --ir --panel on the test driver's device: over the infrared picture the panel's
#   readout is the driver's infrared value under the pointer, 16-bit GRAY16 (10 bits moved to
#   the upper ones) as a number at the colour mode 640x480, 8-bit GRAY8 as its grey level at
#   320x240, mirrored as the picture; over the depth picture it stays depth's.
# play: a recording made with OpenNI2's recorder plays with --play: its frames' samples (the
#   frame index) in increasing order, within what was recorded, then the playback stops.
# play-one-stream: a recording of depth alone, and one of colour alone, are refused before the
#   window opens, naming the stream they lack, status 1.
# hotplug: --panel, the driver's second device arriving after the start (its file written): the
#   panel's device list (its state line) gains it between the first device and vcam's; its row
#   clicked, the pictures come from it (its depth, 1000 mm further, on the console) and the list
#   marks it shown; its file removed, it leaves the list while shown (none marked), its lines
#   stop (lost, as any device unplugged), and
#   Escape ends with status 0 and no diagnostics.
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"

scenario="$1" viewer="$2" check="$3" dispatcher="$4" recorder="$5" work="$6"
# shellcheck source=../faults/fault_helpers.sh
source "$(dirname "$0")/../faults/fault_helpers.sh"

mkdir -p "$work"
rm -rf "${work:?}"/*
out="$work/out.txt"
err="$work/err.txt"

fail() {
  echo "FAIL: $scenario: $*" >&2
  echo "--- viewer stdout (first lines)" >&2
  head -n 20 "$out" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

export VCAM_SCENE=static
unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS DEPTHSCOPE_ONI_TEST_FAULTS \
  DEPTHSCOPE_ONI_TEST_COUNTING
store="$work/registry.reg"
write_store vcam "$store" "$dispatcher" || fail "cannot write the store"
export DEPTHSCOPE_REGISTRY="$store"

escape_clean() {
  gui_key Escape || fail "cannot send Escape"
  gui_wait_exit
  local status=$?
  ((status == 0)) || fail "exit status $status, want 0"
}

case "$scenario" in
  beside-vcam)
    # Rows: the test driver's device (0, the scene as vcam's device 0 shows it) above vcam's.
    gui_start "$out" "$err" "$viewer" --device "test camera" --device "virtual camera"
    gui_wait_window '^depthscope: depthscope test camera \| depthscope virtual camera$' ||
      fail "no window naming both devices"
    gui_wait_line "$out" $'^0\t' || fail "no depth frame of the test camera"
    gui_wait_line "$out" $'^1\t' || fail "no depth frame of vcam"
    deadline=$((SECONDS + GUI_TIMEOUT))
    until gui_capture "$work/rows.png" && gui_raw "$work/rows.png" "$work/rows.rgb" &&
      "$check" "$work/rows.rgb" 800 600 rows 2 0 0 2>"$work/rows.check"; do
      ((SECONDS < deadline)) || { cat "$work/rows.check" >&2; fail "the rows are not both devices' pictures"; }
      sleep 0.5
    done
    escape_clean
    [[ ! -s "$err" ]] || fail "diagnostics written"
    sample="$("$check" --sample)"
    bad="$(grep -cvxE -- "[01]	$sample" "$out")"
    [[ "$bad" == 0 ]] || fail "$bad console lines are neither device's sample"
    ;;
  beside-vcam-lost)
    # The test camera unplugged for 30 ticks (a second) at tick 30: vcam's row goes on meanwhile,
    # the test camera comes back, and each writes exactly its 150 lines.
    DEPTHSCOPE_ONI_TEST_FAULTS="lost@30+30" DEPTHSCOPE_ONI_TEST_COUNTING=1 \
      timeout 120 "$viewer" --no-window --frames 150 --device "test camera" --device 1 \
      >"$out" 2>"$err"
    status=$?
    ((status == 0)) || fail "status $status, want 0"
    [[ ! -s "$err" ]] || fail "diagnostics written"
    (($(grep -c $'^0\t' "$out") == 150)) || fail "the test camera did not write exactly 150 lines"
    (($(grep -cx $'1\t3500' "$out") == 150)) || fail "vcam did not write exactly 150 of its lines"
    # The test camera's counted frames increase; vcam's lines keep coming while it is away (20 or
    # more in a row: the second it is lost holds 30 of vcam's frames).
    awk -F'\t' '$1 == 0 { if (seen && $2 <= last) exit 1; last = $2; seen = 1 }' "$out" ||
      fail "the test camera's frames do not increase"
    longest="$(awk -F'\t' '$1 == 1 { run++; if (run > most) most = run; next } { run = 0 }
                           END { print most + 0 }' "$out")"
    ((longest >= 20)) || fail "vcam wrote at most $longest lines in a row: the loss held it up"
    ;;
  panel-ir)
    export DEPTHSCOPE_PANEL_STATE="$work/state.txt"
    # point X Y: the pointer over the window's pixel (X, Y).
    point() { xdotool mousemove --window "$GUI_WID" "$1" "$2"; }
    gui_start "$out" "$err" "$viewer" --device "test camera" --ir --panel
    gui_wait_window '^depthscope: depthscope test camera' || fail "no window"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    # Window (440, 120) is the colour place's (120, 120) of 320x240: sample (240, 240) of
    # 640x480, whose value is (3 x 240 + 5 x 240) mod 1024 = 896, moved up by 6 bits.
    point 440 120 || fail "cannot move the pointer"
    gui_wait_line "$DEPTHSCOPE_PANEL_STATE" '^readout=infrared x=240 y=240 ir=57344 ' ||
      fail "no 16-bit infrared readout"
    point 120 120 || fail "cannot move the pointer"
    gui_wait_line "$DEPTHSCOPE_PANEL_STATE" '^readout=depth x=120 y=120 ' ||
      fail "the readout over depth is not depth's"
    # Mirrored left to right, window x 599 shows sample 0's neighbour of the right edge.
    gui_key h || fail "cannot send h"
    point 599 120 || fail "cannot move the pointer"
    # Window x 599 is place x 279 of 320: sample 558, mirrored 81; (3 x 81 + 5 x 240) mod 1024.
    gui_wait_line "$DEPTHSCOPE_PANEL_STATE" "^readout=infrared x=81 y=240 ir=$(((3 * 81 + 5 * 240) % 1024 * 64)) " ||
      fail "the mirrored infrared readout is not the value shown there"
    escape_clean
    [[ ! -s "$err" ]] || fail "16-bit: diagnostics written"

    : >"$DEPTHSCOPE_PANEL_STATE"
    gui_start "$out" "$err" "$viewer" --device "test camera" --ir --panel --colour 320x240
    gui_wait_window '^depthscope: depthscope test camera' || fail "no window at 320x240"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame at 320x240"
    # Sample (120, 120) of 320x240 GRAY8: (120 + 2 x 120) mod 256 = 104.
    point 440 120 || fail "cannot move the pointer"
    gui_wait_line "$DEPTHSCOPE_PANEL_STATE" '^readout=infrared x=120 y=120 grey=104 ' ||
      fail "no 8-bit infrared readout"
    escape_clean
    [[ ! -s "$err" ]] || fail "8-bit: diagnostics written"
    ;;
  choose)
    # run_choice STATUS ARGUMENTS...: the viewer without a window, the driver counting frames.
    run_choice() {
      local want="$1"
      shift
      DEPTHSCOPE_ONI_TEST_COUNTING=1 "$viewer" "$@" >"$out" 2>"$err"
      local status=$?
      ((status == want)) || fail "$*: status $status, want $want"
    }
    run_choice 0 --device "test camera" --depth 640x480 --no-window --frames 5
    awk 'NR == 1 && $1 > 100 { exit 1 } NR > 1 && $1 <= last { exit 1 } { last = $1 }
         END { if (NR != 5) exit 1 }' "$out" ||
      fail "--device 'test camera': not 5 counted frames at row 240, column 240"
    [[ ! -s "$err" ]] || fail "--device 'test camera': diagnostics written"
    run_choice 0 --device 1 --depth 640x480 --no-window --frames 3
    [[ "$(cat "$out")" == $'3500\n3500\n3500' ]] || fail "--device 1: not vcam's samples"
    run_choice 1 --device "test camera" --depth 1024x768
    [[ ! -s "$out" ]] || fail "a refused choice wrote samples"
    [[ "$(cat "$err")" == "depthscope: device 0 (depthscope test camera) offers no depth 1024x768; it offers depth 320x240 at 30 fps, 640x480 at 30 fps, 160x120 at 30 fps and colour 640x480 at 30 fps, 320x240 at 30 fps" ]] ||
      fail "not the one line refusing 1024x768"
    ;;
  aligned)
    run_aligned() {
      local want="$1"
      shift
      "$viewer" "$@" >"$out" 2>"$err"
      local status=$?
      ((status == want)) || fail "$*: status $status, want $want"
    }
    run_aligned 0 --device "test camera" --aligned-depth --no-window --frames 3
    [[ "$(wc -l <"$out")" -eq 3 ]] || fail "registered depth: not 3 lines"
    [[ ! -s "$err" ]] || fail "registered depth: diagnostics written"
    DEPTHSCOPE_ONI_TEST_NO_REGISTRATION=1 \
      run_aligned 1 --device "test camera" --aligned-depth --no-window --frames 3
    [[ ! -s "$out" ]] || fail "a refused --aligned-depth wrote samples"
    [[ "$(cat "$err")" == "depthscope: --aligned-depth: depthscope test camera cannot lay its depth on the colour picture's pixels" ]] ||
      fail "not the one line refusing --aligned-depth"
    run_aligned 0 --device 1 --aligned-depth --no-window --frames 3
    [[ "$(cat "$out")" == $'3500\n3500\n3500' ]] || fail "vcam with --aligned-depth: not its samples"
    [[ ! -s "$err" ]] || fail "vcam with --aligned-depth: diagnostics written"
    ;;
  list)
    "$viewer" --list-devices >"$out" 2>"$err" || fail "status $?"
    [[ ! -s "$err" ]] || fail "diagnostics written"
    head -n 15 "$out" >"$work/head.txt"
    diff -u - "$work/head.txt" >&2 <<'LISTING' || fail "not the test driver's device first"
capture module 0: OpenNI2 cameras
  device 0: depthscope test camera
    stream 0: depth
      DEPTH16 (0x20000) 320x240 at 30 fps
      DEPTH16 (0x20000) 640x480 at 30 fps
      DEPTH16 (0x20000) 160x120 at 30 fps
    stream 1: colour
      colour (0x10003) 640x480 at 30 fps
      YUY2 (0x10001) 640x480 at 30 fps
      YUY2 (0x10001) 320x240 at 30 fps
    stream 2: infrared
      GREY16 (0x40002) 640x480 at 30 fps
      GREY8 (0x40001) 320x240 at 30 fps
capture module 1: depthscope Kinect capture (libfreenect)
capture module 2: depthscope virtual capture
LISTING
    ;;
  render)
    gui_start "$out" "$err" "$viewer"
    gui_wait_window '^depthscope: depthscope test camera$' || fail "no window naming the device"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    screen_shows "$check" "$work" none || fail "the window does not show the driver's frames"
    escape_clean
    sample="$("$check" --sample)" || fail "no expected sample"
    bad="$(grep -cvx -- "$sample" "$out")"
    [[ "$bad" == 0 ]] || fail "$bad console lines are not '$sample'"
    [[ ! -s "$err" ]] || fail "diagnostics on a working camera"
    ;;
  hotplug)
    state="$work/state.txt"
    second="$work/second-camera"
    export DEPTHSCOPE_PANEL_STATE="$state" DEPTHSCOPE_ONI_TEST_SECOND_CAMERA="$second"
    # The second row of the device list (scrolled to the panel's end), below its other controls.
    SECOND_DEVICE_ROW="100 569"
    gui_start "$out" "$err" "$viewer" --panel
    gui_wait_window '^depthscope: depthscope test camera$' || fail "no window naming the device"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    gui_wait_line "$state" ' shown=0 devices=depthscope test camera[|]depthscope virtual camera$' ||
      fail "the panel does not list the first device and vcam's, the first shown"
    : >"$second"
    gui_wait_line "$state" ' shown=0 devices=depthscope test camera[|]depthscope second test camera[|]depthscope virtual camera$' ||
      fail "the arriving device is not listed"
    sample="$(head -n 1 "$out")"
    # The device list is the panel's last part: scrolled into view (the wheel over the panel).
    xdotool mousemove --window "$GUI_WID" 400 450 || fail "cannot move the pointer"
    xdotool click --repeat 10 --delay 50 5 || fail "cannot scroll the panel"
    sleep 0.5
    gui_capture "$work/listed.png"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$GUI_WID" $SECOND_DEVICE_ROW || fail "cannot move the pointer"
    sleep 0.5
    xdotool click 1 || fail "cannot click"
    gui_wait_line "$state" ' shown=1 devices=depthscope test camera[|]depthscope second test camera[|]' ||
      fail "the second device is not shown after its row was clicked"
    gui_wait_window '^depthscope: depthscope second test camera$' || fail "the title does not name it"
    gui_wait_line "$out" "^$((sample + 1000))\$" || fail "no frame of the second device's depth"
    rm -f "$second"
    gui_wait_line "$state" ' shown=-1 devices=depthscope test camera[|]depthscope virtual camera$' ||
      fail "the removed device is still listed"
    sleep 0.5
    lines="$(wc -l <"$out")"
    sleep 1
    (($(wc -l <"$out") == lines)) || fail "console lines go on from a removed device"
    escape_clean
    [[ ! -s "$err" ]] || fail "diagnostics written"
    ;;
  replug)
    # Ticks (frame periods) from the first stream start: out at 30 and 75, back 15 later.
    export DEPTHSCOPE_ONI_TEST_FAULTS="lost@30+15,lost@75+15"
    gui_start "$out" "$err" "$viewer"
    gui_wait_window '^depthscope: depthscope test camera$' || fail "no window naming the device"
    # 30 frames a second with 30 of the first 120 ticks unplugged: 90 lines come only if the
    # stream came back both times.
    wait_lines "$out" 100 || fail "only $(wc -l <"$out") lines: the stream did not come back"
    screen_shows "$check" "$work" none || fail "the window does not show the driver's frames"
    escape_clean
    [[ ! -s "$err" ]] || fail "diagnostics written"
    ;;
  vanish)
    export DEPTHSCOPE_ONI_TEST_FAULTS="vanish"
    gui_start "$out" "$err" "$viewer"
    gui_wait_window '^depthscope' || fail "no window"
    gui_wait_line "$err" 'cannot start' || fail "no line naming the device"
    sleep 1
    escape_clean
    [[ ! -s "$out" ]] || fail "console lines without a device"
    (($(grep -c . "$err") == 1)) || fail "more than one diagnostic line"
    grep -qx "depthscope: OpenNI2 device depthscope test camera: cannot start the depth stream: .*" \
      "$err" || fail "not the line naming the device and the stream"
    ;;
  play)
    DEPTHSCOPE_ONI_TEST_COUNTING=1 "$recorder" "$work/recording.oni" 1 || fail "cannot record"
    gui_start "$out" "$err" "$viewer" --play "$work/recording.oni"
    gui_wait_window '^depthscope: OpenNI2 recording recording.oni$' || fail "no window naming it"
    wait_lines "$out" 20 || fail "only $(wc -l <"$out") lines"
    # The last frame played: the lines stop for good.
    sleep 2
    lines="$(wc -l <"$out")"
    sleep 1
    (($(wc -l <"$out") == lines)) || fail "the playback goes on after its end"
    escape_clean
    [[ ! -s "$err" ]] || fail "diagnostics written"
    # Each line a recorded frame's index (1 to 40 in one second), in increasing order.
    awk 'NR > 1 && $1 <= last { exit 1 } $1 < 1 || $1 > 40 { exit 1 } { last = $1 }' "$out" ||
      fail "the samples are not the recorded frames in order"
    ;;
  play-one-stream)
    # Rows: the stream recorded, the stream the refusal names.
    while read -r only lacks; do
      "$recorder" "$work/$only.oni" 0.3 "$only" || fail "cannot record $only alone"
      # An accepted recording would open the window and run until killed.
      timeout 30 "$viewer" --play "$work/$only.oni" >"$out" 2>"$err"
      status=$?
      ((status == 1)) || fail "$only alone: exit status $status, want 1"
      [[ ! -s "$out" ]] || fail "$only alone: console lines"
      want="depthscope: cannot play back $work/$only.oni: it holds no $lacks stream, and the viewer shows depth and colour"
      [[ "$(cat "$err")" == "$want" ]] || fail "$only alone: want '$want' on standard error"
    done <<'ROWS'
depth colour
colour depth
ROWS
    ;;
  nodrivers)
    export LD_LIBRARY_PATH="${LD_LIBRARY_PATH}_without_drivers"
    gui_start "$out" "$err" "$viewer"
    gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window naming vcam"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    screen_shows "$check" "$work" none || fail "the window does not show vcam's scene"
    escape_clean
    (($(grep -c . "$err") == 1)) || fail "not exactly one diagnostic line"
    grep -qx "depthscope: OpenNI2 cannot initialise, so no OpenNI2 camera is shown: .*" "$err" ||
      fail "not the line saying OpenNI2 cannot initialise"
    ;;
  *) fail "unknown scenario" ;;
esac
exit 0
