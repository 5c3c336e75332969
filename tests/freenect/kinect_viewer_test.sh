#!/usr/bin/env bash
# The Kinect back end through the dispatching core, on libfreenect's replay library playing a
# dump written from the shared RGB-D sequence (make_kinect_dump):
#   kinect_viewer_test.sh list|viewer|play|play-end|aligned VIEWER DISPATCHER MAKE_DUMP FAKENECT_DIR
#     WORK_DIR
# list: --list-devices names the Kinect and its profiles first, then the virtual camera.
# viewer: the viewer (under a virtual X server of its own) titles its window with the Kinect,
#   writes one console line per depth frame, the millimetres of the raw value written at
#   (240, 240) of each frame, in order, then none after the end of the dump (-3); nothing on
#   standard error, and the replay library's end-of-dump warning never reaches standard output.
# play: `--play DUMP` (our own playback module, no replay library) of the same dump with one
#   depth file deleted: the console lines of every other depth frame, in order, and one line on
#   standard error naming the missing file.
# play-end: `--play DUMP --no-window --frames 5` of a five-frame dump with one depth file
#   deleted ends by itself with status 0 after the four sound frames, saying so.
# aligned: `--aligned-depth --no-window` is refused in one line with status 1, before any sample:
#   the replay library lists no registered depth mode (the registered mode itself is tested on
#   the stand-in library, kinect_registered_viewer_test.sh).
# Without the shared data the test is skipped (77), except under CI=true, where it fails.
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
scenario="$1"
data="${DEPTHSCOPE_RGBD_DATA:-$(dirname "$0")/../../../shared/data/rgbd}/tum_fr1_rpy"
if [[ ! -f "$data/depth.txt" ]]; then
  [[ "${CI:-}" == true ]] && { echo "FAIL: the shared RGB-D sequence is missing at $data" >&2; exit 1; }
  echo "SKIP: the shared RGB-D sequence is not at $data" >&2
  exit 77
fi

[[ "$scenario" != list && "$scenario" != play-end && "$scenario" != aligned ]] && gui_own_display "$0" "$@"
viewer="$2" dispatcher="$3" make_dump="$4" fakenect="$5" work="$6"

mkdir -p "$work"
rm -rf "${work:?}"/*
out="$work/out.txt" err="$work/err.txt" store="$work/registry.reg" dump="$work/dump"
fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout" >&2; head -n 60 "$out" >&2
  echo "--- stderr" >&2; cat "$err" >&2
  [[ -n "${GUI_PID:-}" ]] && gui_alive && kill "$GUI_PID"
  exit 1
}

"$make_dump" "$data" "$dump" "$work/expected.txt" || fail "cannot write the dump"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$dispatcher" >"$store"
export DEPTHSCOPE_REGISTRY="$store" LD_LIBRARY_PATH="$fakenect" FAKENECT_PATH="$dump"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS

case "$scenario" in
  list)
    "$viewer" --list-devices >"$out" 2>"$err" || fail "status $?"
    [[ ! -s "$err" ]] || fail "diagnostics written"
    # OpenNI2's module comes first (10-openni2.so), with no device here, where it is built
    # (DEPTHSCOPE_BACK_ENDS: the back ends built; all of them when unset).
    back_ends=" ${DEPTHSCOPE_BACK_ENDS-10-openni2.so 20-freenect.so 90-vcam.so} "
    kinect=0
    {
      if [[ "$back_ends" == *" 10-openni2.so "* ]]; then
        echo 'capture module 0: OpenNI2 cameras'
        kinect=1
      fi
      cat <<LISTING
capture module $kinect: depthscope Kinect capture (libfreenect)
  device 0: Kinect
    stream 0: colour
      colour (0x10003) 640x480 at 30 fps
      colour (0x10003) 320x240 at 30 fps
    stream 1: depth
      DEPTH16 (0x20000) 640x480 at 30 fps
      DEPTH16 (0x20000) 320x240 at 30 fps
LISTING
    } >"$work/kinect-expected.txt"
    head -n "$(wc -l <"$work/kinect-expected.txt")" "$out" >"$work/kinect.txt"
    diff -u "$work/kinect-expected.txt" "$work/kinect.txt" >&2 || fail "the Kinect's listing differs"
    grep -qx "capture module $((kinect + 1)): depthscope virtual capture" "$out" ||
      fail "the virtual camera is not listed after the Kinect"
    ;;
  viewer)
    want=$(wc -l <"$work/expected.txt")
    gui_start "$out" "$err" "$viewer"
    gui_wait_window '^depthscope: Kinect$' || fail "no window naming the Kinect"
    deadline=$((SECONDS + 60))
    while (($(wc -l <"$out") < want && SECONDS < deadline)); do sleep 0.2; done
    sleep 1  # nothing more comes after the end of the dump
    gui_key Escape || fail "cannot send Escape"
    gui_wait_exit
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    diff -u "$work/expected.txt" "$out" >&2 || fail "the console lines are not the dump's depth frames"
    [[ ! -s "$err" ]] || fail "diagnostics written"
    ;;
  play)
    unset LD_LIBRARY_PATH FAKENECT_PATH
    missing="$(grep '^d-' "$dump/INDEX.txt" | sed -n 6p)"
    rm "$dump/$missing"
    sed 6d "$work/expected.txt" >"$work/expected_play.txt"
    want=$(wc -l <"$work/expected_play.txt")
    gui_start "$out" "$err" "$viewer" --play "$dump"
    gui_wait_window '^depthscope: depthscope playback: ' || fail "no window naming the playback"
    deadline=$((SECONDS + 60))
    while (($(wc -l <"$out") < want && SECONDS < deadline)); do sleep 0.2; done
    sleep 1
    gui_key Escape || fail "cannot send Escape"
    gui_wait_exit
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    diff -u "$work/expected_play.txt" "$out" >&2 || fail "the console lines are not the sound depth frames"
    [[ "$(wc -l <"$err")" == 1 ]] && grep -q "^depthscope: $dump/$missing: cannot open: No such file or directory; frame skipped$" "$err" ||
      fail "want one line naming the missing file"
    ;;
  play-end)
    unset LD_LIBRARY_PATH FAKENECT_PATH DISPLAY WAYLAND_DISPLAY
    rm -rf "$dump"
    "$make_dump" "$data" "$dump" "$work/expected.txt" 5 || fail "cannot write the dump"
    missing="$(grep '^d-' "$dump/INDEX.txt" | sed -n 3p)"
    rm "$dump/$missing"
    sed 3d "$work/expected.txt" >"$work/expected_play.txt"
    "$viewer" --play "$dump" --no-window --frames 5 >"$out" 2>"$err" &
    pid=$!
    deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "still running after the end of the dump"; }
    wait "$pid"
    status=$?
    ((status == 0)) || fail "exit status $status, want 0"
    diff -u "$work/expected_play.txt" "$out" >&2 || fail "the console lines are not the sound depth frames"
    diff -u - "$err" >&2 <<EXPECTED || fail "want the missing file and the end named"
depthscope: $dump/$missing: cannot open: No such file or directory; frame skipped
depthscope: the recording ended after 4 of 5 frames
EXPECTED
    ;;
  aligned)
    "$viewer" --aligned-depth --no-window --frames 3 >"$out" 2>"$err"
    status=$?
    ((status == 1)) || fail "exit status $status, want 1"
    [[ ! -s "$out" ]] || fail "a refused --aligned-depth wrote samples"
    [[ "$(cat "$err")" == "depthscope: --aligned-depth: Kinect cannot lay its depth on the colour picture's pixels" ]] ||
      fail "not the one line refusing --aligned-depth"
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"
