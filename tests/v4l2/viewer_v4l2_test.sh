#!/usr/bin/env bash
# The depthscope binary over the device model, preloaded, with the dispatching core registered:
#   viewer_v4l2_test.sh SCENARIO VIEWER DISPATCHER MODEL_LIBRARY VCAM_GOLDEN SCREEN_CHECK WORK_DIR
# list-devices: the V4L2 module comes after the other cameras' (OpenNI2's and the Kinect's, where
#   built) and before vcam's, listing both model cameras with every profile; the node without
#   permission is named once on standard error.
# choose: --device, --depth and --colour over the dispatching core, without a display: the
#   devices are counted across modules (0 and 1 the model's cameras, 2 vcam's), chosen by
#   index, by name and by serial; a selector no device matches, a mode the chosen device lacks
#   and a mode no device offers are each refused with one line naming what was asked and what
#   there is, status 1, nothing on standard output; --depth 640x480 on the model's depth camera
#   prints the full frame's sample at row 240, column 240, frame 0's first (2420).
# calibration: a UVC node tells no calibration, so --list-devices --with-calibration says "no
#   calibration" under every profile of the model's cameras; one given by --calibration, or in
#   the store under the device's own key, is listed in its place (scaled to each profile; the
#   option wins over the store) and used end to end: --save-ply, refused without one, writes
#   the point of pixel (240, 240) where the given pinhole puts frame 0's 2420 mm. A stored file
#   that cannot be used is named in one line and the run goes on as without it.
# The others run the viewer, without options, under a virtual X server of its own:
# render: the window is titled after the model's depth camera, its grey picture is exactly the
#   banding of a model frame's half-size depth and every console line is a model frame's sample
#   (120, 120), the frames in increasing order (screen_check.cpp); standard error holds only the
#   locked node's line. Catches a wrong pixel, half size or byte order, and frames out of order.
# replug: the depth camera is unplugged (ENODEV, its nodes leave the tree) and plugged in again:
#   the lines stop, then go on from the restarted stream's frames; Escape ends with status 0.
#   Catches a lost camera still read, or never taken back.
# slow: the depth node gives one frame every 20 s: Escape ends the viewer while its read waits
#   (the time it takes is printed as "escape-to-exit: N ms", a figure; 10 s is the hang guard).
#   Catches a stop that waits for the camera's next frame.
set -uo pipefail

scenario="$1"
if [[ "$scenario" != list-devices && "$scenario" != choose && "$scenario" != calibration ]]; then
  # shellcheck source=../toolkit/screenshot.sh
  source "$(dirname "$0")/../toolkit/screenshot.sh"
  gui_own_display "$0" "$@"
  # shellcheck source=../faults/fault_helpers.sh
  source "$(dirname "$0")/../faults/fault_helpers.sh"
fi
viewer="$2" dispatcher="$3" model="$4" golden="$5" check="$6" work="$7"
rm -rf "$work"
mkdir -p "$work/root"
out="$work/out.txt" err="$work/err.txt" store="$work/registry.reg" control="$work/control.txt"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS
export DEPTHSCOPE_REGISTRY="$store"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$dispatcher" >"$store"
: >"$control"
asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
locked_line="depthscope: V4L2 node $work/root/dev/video6 skipped: cannot open it: Permission denied (see the note on the video group in the README)"
title='^depthscope: Model Depth Camera \(serial DC0001\)$'

fail() {
  echo "FAIL: $scenario: $*" >&2
  echo "--- stdout (first lines)" >&2; head -n 40 "$out" >&2
  echo "--- stderr" >&2; cat "$err" >&2
  [[ -n "${GUI_PID:-}" ]] && gui_alive && kill "$GUI_PID"
  exit 1
}

# The viewer with the model preloaded into it alone (not into xdotool or ImageMagick).
start_viewer() {
  gui_start "$out" "$err" env DEPTHSCOPE_V4L2_MODEL=standard DEPTHSCOPE_V4L2_ROOT="$work/root" \
    DEPTHSCOPE_V4L2_MODEL_CONTROL="$control" LD_PRELOAD="$model" ASAN_OPTIONS="$asan_options" \
    "$viewer"
  started_at=$SECONDS
}

escape_clean() {
  gui_key Escape || fail "cannot send Escape"
  gui_wait_exit
  local status=$?
  ((status == 0)) || fail "exit status $status, want 0"
}

# model_frames RESTARTS: every console line is the sample of a model frame (the check's
# --samples, from pattern.h) after the last line's, within the frames the run lasted (30 a
# second); the stream starts again from frame 0 exactly RESTARTS times. A wrong pixel, an
# averaging half size or swapped bytes give values that are no frame's, or frames out of order,
# within a few lines.
model_frames() {
  "$check" --samples $((30 * (SECONDS - started_at + 2))) >"$work/samples.txt" ||
    { echo "no samples from $check" >&2; return 1; }
  awk -v restarts="$1" '
    NR == FNR { sample[FNR - 1] = $1; most = FNR - 1; next }
    function after(first, v,    n) {
      for (n = first; n <= most; ++n) if (sample[n] == v) return n
      return -1
    }
    !/^[0-9]+$/ { print "line " FNR " is not a sample: " $0; exit 1 }
    {
      n = after(last + 1, $1 + 0)
      if (n < 0 && FNR > 1) { n = after(0, $1 + 0); ++restarted }
      if (n < 0) { print "line " FNR ", " $1 ", is no model frame after the last"; exit 1 }
      last = n
      ++lines
    }
    END {
      if (lines == 0) { print "no console lines"; exit 1 }
      if (restarted + 0 != restarts + 0) { print restarted + 0 " restarts, want " restarts; exit 1 }
    }' "$work/samples.txt" last=-1 "$out" >&2
}

case "$scenario" in
  list-devices)
    unset DISPLAY WAYLAND_DISPLAY
    # DEPTHSCOPE_BACK_ENDS: the back ends built (all of them when unset).
    back_ends=" ${DEPTHSCOPE_BACK_ENDS-10-openni2.so 20-freenect.so 40-v4l2.so 90-vcam.so} "
    expected="$work/expected.txt"
    {
      module=0
      if [[ "$back_ends" == *" 10-openni2.so "* ]]; then
        echo "capture module $((module++)): OpenNI2 cameras"
      fi
      if [[ "$back_ends" == *" 20-freenect.so "* ]]; then
        echo "capture module $((module++)): depthscope Kinect capture (libfreenect)"
      fi
      echo "capture module $((module++)): V4L2 cameras"
      cat <<'LISTING'
  device 0: Model Depth Camera (serial DC0001)
    stream 0: depth
      DEPTH16 (0x20000) 640x480 at 30 fps
      DEPTH16 (0x20000) 320x240 at 30 fps
      DEPTH16 (0x20000) 640x480 at 15 fps
      DEPTH16 (0x20000) 320x240 at 15 fps
    stream 1: colour
      YUY2 (0x10001) 640x480 at 30 fps
      YUY2 (0x10001) 320x240 at 30 fps
    stream 2: infrared
      GREY8 (0x40001) 848x480 at 30 fps
      GREY8 (0x40001) 424x240 at 30 fps
      GREY8 (0x40001) 640x480 at 30 fps
      GREY8 (0x40001) 320x240 at 30 fps
      GREY16 (0x40002) 640x480 at 30 fps
      GREY16 (0x40002) 320x240 at 30 fps
  device 1: Model Webcam (serial WC0002)
    stream 0: colour
      BGRA (0x10002) 1280x720 at 30 fps
      BGRA (0x10002) 640x360 at 30 fps
      BGRA (0x10002) 640x480 at 30 fps
      BGRA (0x10002) 320x240 at 30 fps
      YUY2 (0x10001) 640x480 at 30 fps
      YUY2 (0x10001) 320x240 at 30 fps
      YUY2 (0x10001) 160x120 at 30 fps
LISTING
      sed "s/^capture module 0: /capture module $module: /" "$golden"
    } >"$expected"

    DEPTHSCOPE_V4L2_MODEL=standard DEPTHSCOPE_V4L2_ROOT="$work/root" LD_PRELOAD="$model" \
      ASAN_OPTIONS="$asan_options" "$viewer" --list-devices >"$out" 2>"$err" || fail "status $?"
    diff -u "$expected" "$out" >&2 || fail "the listing differs from $expected"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "not the one line naming the locked node"
    ;;
  calibration)
    unset DISPLAY WAYLAND_DISPLAY
    # The model's depth camera as a calibration tool describes it: fx 600, fy 610 at 640x480.
    lens() {
      cat <<LENS
image_width: 640
image_height: 480
camera_name: model_depth
camera_matrix:
  rows: 3
  cols: 3
  data: [$1, 0, 319.5, 0, 610, 239.5, 0, 0, 1]
distortion_model: plumb_bob
distortion_coefficients:
  rows: 1
  cols: 5
  data: [0, 0, 0, 0, 0]
rectification_matrix:
  rows: 3
  cols: 3
  data: [1, 0, 0, 0, 1, 0, 0, 0, 1]
projection_matrix:
  rows: 3
  cols: 4
  data: [$1, 0, 319.5, 0, 0, 610, 239.5, 0, 0, 0, 1, 0]
LENS
    }
    lens 600 >"$work/depth.yaml"
    lens 500 >"$work/stored.yaml"
    run_model() {
      DEPTHSCOPE_V4L2_MODEL=standard DEPTHSCOPE_V4L2_ROOT="$work/root" \
        DEPTHSCOPE_V4L2_MODEL_CONTROL="$control" LD_PRELOAD="$model" \
        ASAN_OPTIONS="$asan_options" "$viewer" "$@" >"$out" 2>"$err"
    }
    # model_lines: the calibration lines under the model's two cameras' profiles.
    model_lines() {
      sed -n '/^capture module [0-9]*: V4L2 cameras$/,/^capture module/p' "$out" | grep '^        '
    }
    run_model --list-devices --with-calibration || fail "listing: status $?"
    (($(model_lines | wc -l) == 19)) || fail "not one line under each of the 19 profiles"
    [[ -z "$(model_lines | grep -vE '^        no calibration(; depth unit 1 mm)?$')" ]] ||
      fail "a model camera's profile lists a calibration it has not got"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "listing: diagnostics written"

    want_depth=$'        calibration: fx 600 fy 610 cx 319.5 cy 239.5, plumb_bob 0 0 0 0 0, colour camera at 0 0 0 m (from a calibration file)\n        calibration: fx 300 fy 305 cx 159.75 cy 119.75, plumb_bob 0 0 0 0 0, colour camera at 0 0 0 m (from a calibration file)'
    run_model --list-devices --with-calibration --calibration depth="$work/depth.yaml" ||
      fail "listing with --calibration: status $?"
    [[ "$(model_lines | sed -n 1,2p)" == "$want_depth" ]] || fail "--calibration: not listed"

    # The save: refused without a calibration, the given pinhole's point with one.
    run_model --device "Model Depth" --depth 640x480 --no-window --frames 1 --save-ply "$work/none.ply"
    status=$?
    ((status == 1)) || fail "--save-ply without a calibration: status $status, want 1"
    [[ ! -e "$work/none.ply" ]] || fail "points made without a calibration"
    # has_point PLY X Y Z: the PLY holds the vertex at X Y Z (to 5 decimals).
    has_point() {
      local header
      header=$(grep -abo 'end_header' "$1" | head -n 1 | cut -d: -f1)
      od -A n -v -w12 -t f4 -j $((header + 11)) "$1" |
        awk -v want="$2 $3 $4" '{ if (sprintf("%.5f %.5f %.5f", $1, $2, $3) == want) found = 1 }
          END { exit !found }'
    }
    # Pixel (240, 240): ((240 - 319.5) / 600, (240 - 239.5) / 610, 1) x 2.42 m.
    want_point=(-0.32065 0.00198 2.42000)
    run_model --device "Model Depth" --depth 640x480 --no-window --frames 1 \
      --calibration depth="$work/depth.yaml" --save-ply "$work/given.ply" || fail "--save-ply: status $?"
    [[ "$(cat "$out")" == 2420 ]] || fail "--calibration: not frame 0's sample"
    has_point "$work/given.ply" "${want_point[@]}" || fail "--calibration: no point at ${want_point[*]}"

    # The same from the store, under the device's own key.
    stored_key='[HKEY_LOCAL_MACHINE\Software\CameraRuntime\Calibration\Model Depth Camera (serial DC0001)]'
    printf '\n%s\n"depth"="%s"\n' "$stored_key" "$work/depth.yaml" >>"$store"
    run_model --device "Model Depth" --depth 640x480 --no-window --frames 1 --save-ply "$work/stored.ply" ||
      fail "stored: status $?"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "stored: diagnostics written"
    has_point "$work/stored.ply" "${want_point[@]}" || fail "stored: no point at ${want_point[*]}"
    run_model --list-devices --with-calibration || fail "stored listing: status $?"
    [[ "$(model_lines | sed -n 1,2p)" == "$want_depth" ]] || fail "stored: not listed"
    # --calibration wins over the store.
    printf '\n%s\n"depth"="%s"\n' "$stored_key" "$work/stored.yaml" >>"$store"
    run_model --list-devices --with-calibration --calibration depth="$work/depth.yaml" ||
      fail "both: status $?"
    [[ "$(model_lines | sed -n 1,2p)" == "$want_depth" ]] || fail "the store won over --calibration"
    # A stored file that cannot be used: one line, and the run goes on without it.
    printf '\n%s\n"depth"="%s"\n' "$stored_key" "$work/absent.yaml" >>"$store"
    run_model --device "Model Depth" --depth 640x480 --no-window --frames 2 || fail "absent: status $?"
    [[ "$(cat "$out")" == $'2420\n2427' ]] || fail "absent: not the frames' samples"
    [[ "$(cat "$err")" == "$locked_line"$'\n'"depthscope: $store: calibration of Model Depth Camera (serial DC0001) (depth): $work/absent.yaml: cannot open: No such file or directory" ]] ||
      fail "absent: not the one line naming the stored file"
    ;;
  choose)
    unset DISPLAY WAYLAND_DISPLAY
    export VCAM_SCENE=static
    devices="the devices: 0 Model Depth Camera (serial DC0001), 1 Model Webcam (serial WC0002), 2 depthscope virtual camera"
    webcam_offers="colour 1280x720 at 30 fps, 640x360 at 30 fps, 640x480 at 30 fps, 320x240 at 30 fps, 160x120 at 30 fps"
    # run_choice STATUS ARGUMENTS...: the viewer over the model, without a window.
    run_choice() {
      local want="$1"
      shift
      DEPTHSCOPE_V4L2_MODEL=standard DEPTHSCOPE_V4L2_ROOT="$work/root" \
        DEPTHSCOPE_V4L2_MODEL_CONTROL="$control" LD_PRELOAD="$model" \
        ASAN_OPTIONS="$asan_options" "$viewer" "$@" >"$out" 2>"$err"
      local status=$?
      ((status == want)) || fail "$*: status $status, want $want"
    }
    # refused LINE ARGUMENTS...: status 1, only LINE after the locked node's, nothing on stdout.
    refused() {
      local line="$1"
      shift
      run_choice 1 "$@"
      [[ ! -s "$out" ]] || fail "$*: something on standard output"
      [[ "$(cat "$err")" == "$locked_line"$'\n'"$line" ]] || fail "$*: not the one refusal line"
    }
    refused "depthscope: no device has 'Kinect' in its name; $devices" --device Kinect
    refused "depthscope: there is no device 3; $devices" --device 3 --no-window
    refused "depthscope: device 1 (Model Webcam (serial WC0002)) offers no depth 640x480; it offers $webcam_offers" \
      --device 1 --depth 640x480
    refused "depthscope: device 1 (Model Webcam (serial WC0002)) offers no depth 320x240; it offers $webcam_offers" \
      --device WC0002 --record "$work/never"
    [[ ! -e "$work/never" ]] || fail "a refused choice began a recording"
    refused "depthscope: no device offers colour 1280x720 at 60 fps; device 0 (Model Depth Camera (serial DC0001)) offers depth 640x480 at 30 fps, 320x240 at 30 fps, 640x480 at 15 fps, 320x240 at 15 fps and colour 640x480 at 30 fps, 320x240 at 30 fps; device 1 (Model Webcam (serial WC0002)) offers $webcam_offers; device 2 (depthscope virtual camera) offers depth 320x240 at 30 fps, 640x480 at 30 fps and colour 640x480 at 30 fps, 1280x720 at 30 fps, 320x240 at 30 fps" \
      --colour 1280x720@60
    # Index 2 is vcam's only device, in the fourth module: its static frame's sample.
    run_choice 0 --device 2 --depth 640x480 --no-window --frames 3
    [[ "$(cat "$out")" == $'3500\n3500\n3500' ]] || fail "--device 2: not vcam's samples"
    run_choice 0 --device virtual --no-window --frames 2
    [[ "$(cat "$out")" == $'3500\n3500' ]] || fail "--device virtual: not vcam's samples"
    # By serial, at full size: the model frames' (240, 240), in order, from frame 0.
    started_at=$SECONDS
    run_choice 0 --device DC0001 --depth 640x480 --no-window --frames 20
    (($(wc -l <"$out") == 20)) || fail "--device DC0001: $(wc -l <"$out") lines, want 20"
    model_frames 0 || fail "--device DC0001: the lines are not the model's frames at (240, 240)"
    [[ "$(head -n 1 "$out")" == 2420 ]] || fail "--device DC0001: the first line is not frame 0's"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "--device DC0001: diagnostics written"
    # A name two devices carry: the first that offers the mode, at the rate asked.
    run_choice 0 --device Model --depth 640x480@15 --no-window --frames 3
    [[ "$(head -n 1 "$out")" == 2420 ]] || fail "--device Model: not the depth camera's frame 0"
    ;;
  render)
    start_viewer
    gui_wait_window "$title" || fail "no window naming the model's depth camera"
    wait_lines "$out" 30 || fail "only $(wc -l <"$out") lines"
    screen_shows "$check" "$work" none || fail "the grey picture is no model frame's"
    escape_clean
    model_frames 0 || fail "the console lines are not the model's frames"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "diagnostics besides the locked node's line"
    ;;
  replug)
    start_viewer
    gui_wait_window "$title" || fail "no window naming the model's depth camera"
    wait_lines "$out" 30 || fail "only $(wc -l <"$out") lines before the unplug"
    echo "unplug 1-1" >>"$control"
    # Frames fetched before may still be drawn (a loaded machine draws slowly); then none for
    # a second while the camera is away.
    quiet_by=$((SECONDS + 10)) away=-1
    while ((away != $(wc -l <"$out"))); do
      ((SECONDS < quiet_by)) || fail "the console lines go on while the camera is unplugged"
      away="$(wc -l <"$out")"
      sleep 1
    done
    echo "replug 1-1" >>"$control"
    wait_lines "$out" $((away + 30)) || fail "only $(wc -l <"$out") lines: the stream did not come back"
    escape_clean
    model_frames 1 || fail "the console lines are not the model's frames, restarted once"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "diagnostics besides the locked node's line"
    ;;
  slow)
    echo "period 0 20000" >>"$control"
    start_viewer
    gui_wait_window "$title" || fail "no window naming the model's depth camera"
    # The streams started and the depth read waits for its frame.
    sleep 2
    gui_focus || fail "cannot focus the window"
    escape_at="$(date +%s%N)"
    xdotool key Escape || fail "cannot send Escape"
    # A hang guard, not the aim.
    wait_exit_ms "$escape_at" 10000
    status=$?
    if ((WAITED_MS <= 1000)); then
      echo "escape-to-exit: ${WAITED_MS} ms (within the 1 s aimed at)"
    else
      echo "escape-to-exit: ${WAITED_MS} ms (OVER the 1 s aimed at; reported, not asserted)"
    fi
    ((status == 0)) || fail "exit status $status after Escape, want 0"
    # One frame in 20 s: at most the first, had the start taken that long.
    (($(wc -l <"$out") <= 1)) || fail "$(wc -l <"$out") lines from a camera giving one in 20 s"
    [[ "$(cat "$err")" == "$locked_line" ]] || fail "diagnostics besides the locked node's line"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS"
