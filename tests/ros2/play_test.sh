#!/usr/bin/env bash
# The viewer playing a camera published as ROS 2 topics (--play ros2:NS) through the dispatching
# core, against the test publisher (test_publisher.cpp) on a DDS domain of the test's own,
# loopback only, without multicast:
#   play_test.sh SCENARIO VIEWER DISPATCHER PUBLISHER WORK_DIR [CASE]
# frames: 640x480 16UC1 depth and rgb8 colour; --frames 8 prints 8 lines, frames one after
#   another in order, each the half's sample 1000 + 10k. Catches frames out of order, repeated
#   or skipped, a wrong half (odd pixels read 1001..1003) and samples on standard error.
# encoding CASE (DEPTH:COLOUR:DEPTH_SIZE): the same with that depth and colour encoding and
#   depth size. Catches a 32FC1 frame not turned into millimetres, a wrong bytes per pixel.
# no-publisher: nothing published under the namespace: one line on standard error naming the
#   topics and the wait, status 1, nothing on standard output. Catches a hang or a window
#   opened on nothing.
# bad-namespace: ros2:9cam is refused with the rule, status 1. Catches DDS started for a name
#   ROS 2 cannot have.
# bad-domain: ROS_DOMAIN_ID 233 is refused in one line, status 1. Catches a domain id DDS would
#   take modulo or refuse with a message of its own.
# lost: the publisher stops (device lost) and another starts (restored): the lines stop, then
#   go on from the new publisher's frames; one "gone" and one "back" line per stream; status 0.
#   Catches a lost publisher never noticed, or never taken back.
# hostile CASE: the publisher adds a hostile message of that kind after every frame: one line
#   on standard error for it, however many come, and the good frames go on being shown.
# calibration: the depth stream's calibration is its camera_info's: --save-ply writes every pixel
#   of the 320x240 half as a point. Catches camera_info never read, or not scaled to the half.
# panel: --panel under a virtual X server of its own shows 10 frames in order and offers no
#   playback controls (a live camera has no position). Catches the panel pausing a live camera.
# record: --record DIR beside --play ros2:NS; playing DIR back prints the same lines. Catches a
#   stream whose recording loses frames or stamps.
set -uo pipefail

if [[ "$1" == panel ]]; then
  # shellcheck source=../toolkit/screenshot.sh
  source "$(dirname "$0")/../toolkit/screenshot.sh"
  gui_own_display "$0" "$@"
fi
scenario="$1" viewer="$2" dispatcher="$3" publisher="$4" work="$5" case="${6:-}"
rm -rf "$work"
mkdir -p "$work"
out="$work/out.txt" err="$work/err.txt" store="$work/registry.reg"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS ROS_AUTOMATIC_DISCOVERY_RANGE
export DEPTHSCOPE_REGISTRY="$store"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$dispatcher" >"$store"
# Loopback only, no multicast, and a domain of this run's own (1..100: Cyclone maps a domain to
# UDP ports, and high domains with a participant index run past port 65535).
export CYCLONEDDS_URI='<General><Interfaces><NetworkInterface name="lo"/></Interfaces><AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex><Peers><Peer Address="127.0.0.1"/></Peers></Discovery>'
ROS_DOMAIN_ID=$((1 + ($(printf '%s' "$scenario$case$$" | cksum | cut -d" " -f1) % 100)))
export ROS_DOMAIN_ID
# A namespace of the case's own too: runs that share a domain never see each other's topics.
ns="cam_${scenario//-/_}${case:+_${case//[^a-zA-Z0-9]/_}}"
pids=()

fail() {
  echo "FAIL: $scenario $case: $*" >&2
  echo "--- stdout (first lines)" >&2; head -n 40 "$out" >&2
  echo "--- stderr" >&2; cat "$err" >&2
  for f in "$work"/publisher*.err; do [[ -f "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  stop_publishers
  exit 1
}

stop_publishers() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
}
trap stop_publishers EXIT

# start_publisher NAME ARGS...: the test publisher in the background, ready once it publishes.
start_publisher() {
  local name="$1"
  shift
  "$publisher" "$ns" "$@" 2>"$work/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q '^publishing$' "$work/$name.err" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the publisher did not start"
}

# check_run FIRST_ALLOWED: every line a frame's half sample 1000 + 10k, k one more each line.
check_consecutive() {
  local previous="" line
  while read -r line; do
    [[ "$line" =~ ^[0-9]+$ ]] || fail "a console line '$line' is not a sample"
    (((line - 1000) % 10 == 0)) || fail "$line is not a sample at an even pixel of a frame"
    if [[ -n "$previous" ]] && ((line != previous + 10)); then
      fail "$line follows $previous: a frame out of order, repeated or skipped"
    fi
    previous="$line"
  done <"$1"
}

run_viewer() {
  timeout 60 "$viewer" --no-window "$@" >"$out" 2>"$err"
}

case "$scenario" in
frames)
  start_publisher publisher --depth 640x480 --colour 640x480
  run_viewer --frames 8 --play "ros2:$ns" || fail "status $?"
  (($(wc -l <"$out") == 8)) || fail "$(wc -l <"$out") lines, not 8"
  check_consecutive "$out"
  [[ ! -s "$err" ]] || fail "standard error is not empty"
  ;;
encoding)
  IFS=: read -r depthEncoding colourEncoding depthSize <<<"$case"
  start_publisher publisher --depth "$depthSize" --depth-encoding "$depthEncoding" \
    --colour-encoding "$colourEncoding"
  run_viewer --frames 5 --play "ros2:$ns" || fail "status $?"
  (($(wc -l <"$out") == 5)) || fail "$(wc -l <"$out") lines, not 5"
  check_consecutive "$out"
  [[ ! -s "$err" ]] || fail "standard error is not empty"
  ;;
no-publisher)
  run_viewer --frames 1 --play "ros2:$ns"
  status=$?
  ((status == 1)) || fail "status $status, not 1"
  [[ ! -s "$out" ]] || fail "standard output is not empty"
  (($(wc -l <"$err") == 1)) || fail "not one line on standard error"
  grep -q "^depthscope: cannot play back ros2:$ns: no image that could be shown on rt/$ns/depth/image_raw nor on rt/$ns/color/image_raw within 5 s on DDS domain $ROS_DOMAIN_ID " "$err" ||
    fail "the line does not name the topics, the wait and the domain"
  ;;
bad-namespace)
  run_viewer --frames 1 --play "ros2:9cam"
  status=$?
  ((status == 1)) || fail "status $status, not 1"
  [[ ! -s "$out" ]] || fail "standard output is not empty"
  (($(wc -l <"$err") == 1)) || fail "not one line on standard error"
  grep -q '^depthscope: cannot play back ros2:9cam: "9cam" is not a ROS namespace' "$err" ||
    fail "the line does not give the namespace rule"
  ;;
bad-domain)
  ROS_DOMAIN_ID=233 run_viewer --frames 1 --play "ros2:$ns"
  status=$?
  ((status == 1)) || fail "status $status, not 1"
  [[ ! -s "$out" ]] || fail "standard output is not empty"
  (($(wc -l <"$err") == 1)) || fail "not one line on standard error"
  grep -q "^depthscope: cannot play back ros2:$ns: ROS_DOMAIN_ID \"233\" is not a domain id (0 to 232)$" "$err" ||
    fail "the line does not say the domain id is not one"
  ;;
lost)
  start_publisher publisher1 --start 0
  timeout 60 "$viewer" --no-window --frames 20 --play "ros2:$ns" >"$out" 2>"$err" &
  viewerPid=$!
  for _ in $(seq 200); do (($(wc -l <"$out") >= 5)) && break; sleep 0.05; done
  (($(wc -l <"$out") >= 5)) || fail "no frames before the publisher stopped"
  stop_publishers
  for _ in $(seq 200); do grep -q 'depth: the publisher is gone (device lost)$' "$err" && break; sleep 0.05; done
  grep -q "^depthscope: ros2:$ns depth: the publisher is gone (device lost)$" "$err" ||
    fail "the publisher's going was not seen"
  sleep 1
  shown=$(wc -l <"$out")
  start_publisher publisher2 --start 500
  wait "$viewerPid" || fail "status $?"
  (($(wc -l <"$out") == 20)) || fail "$(wc -l <"$out") lines, not 20"
  head -n "$shown" "$out" >"$work/before.txt"
  tail -n +"$((shown + 1))" "$out" >"$work/after.txt"
  check_consecutive "$work/before.txt"
  check_consecutive "$work/after.txt"
  (($(head -n 1 "$work/after.txt") >= 6000)) || fail "the lines after the return are not the new publisher's"
  for stream in depth colour; do
    (($(grep -c "^depthscope: ros2:$ns $stream: the publisher is gone (device lost)$" "$err") == 1)) ||
      fail "not one 'gone' line for $stream"
    (($(grep -c "^depthscope: ros2:$ns $stream: the publisher is back (restored)$" "$err") == 1)) ||
      fail "not one 'back' line for $stream"
  done
  ;;
hostile)
  start_publisher publisher --hostile "$case"
  run_viewer --frames 60 --play "ros2:$ns" || fail "status $? (the viewer did not keep running)"
  (($(wc -l <"$out") == 60)) || fail "$(wc -l <"$out") lines, not 60"
  check_consecutive "$out"
  (($(wc -l <"$err") == 1)) || fail "not one line on standard error"
  stream=depth
  [[ "$case" == colour-* ]] && stream=colour
  grep -q "^depthscope: ros2:$ns $stream: a message dropped: $7 (further ones alike are dropped silently)$" "$err" ||
    fail "the line does not say '$7'"
  ;;
calibration)
  start_publisher publisher --depth 640x480
  run_viewer --frames 3 --play "ros2:$ns" --save-ply "$work/points.ply" || fail "status $?"
  [[ -f "$work/points.ply" ]] || fail "no point cloud written: the depth stream tells no calibration"
  grep -aq '^element vertex 76800$' "$work/points.ply" ||
    fail "the point cloud does not hold every pixel of the 320x240 half: $(grep -a '^element' "$work/points.ply")"
  ;;
panel)
  start_publisher publisher --depth 640x480
  DEPTHSCOPE_PANEL_STATE="$work/state.txt" timeout 120 "$viewer" --panel --frames 10 \
    --play "ros2:$ns" >"$out" 2>"$err" || fail "status $?"
  (($(wc -l <"$out") == 10)) || fail "$(wc -l <"$out") lines, not 10"
  check_consecutive "$out"
  [[ -s "$work/state.txt" ]] || fail "the panel wrote no state line"
  if grep -q 'playback=' "$work/state.txt"; then fail "the panel offers playback controls for a live camera"; fi
  ;;
record)
  start_publisher publisher --depth 640x480
  run_viewer --frames 10 --play "ros2:$ns" --record "$work/recorded" || fail "status $?"
  cp "$out" "$work/live.txt"
  check_consecutive "$work/live.txt"
  grep -q "^depthscope: recorded into $work/recorded" "$err" || fail "no recording summary"
  stop_publishers
  run_viewer --play "$work/recorded" || fail "playing the recording back: status $?"
  cmp -s "$work/live.txt" "$out" || fail "the recording plays back other lines than were shown live"
  # The header stamps, kept: frame k at 1700000000 s + k * 50 ms.
  first=$(head -n 1 "$work/live.txt")
  k=$(((first - 1000) / 10))
  stamp=$(grep -v '^#' "$work/recorded/depth.txt" | head -n 1 | cut -d' ' -f1)
  expected=$(awk -v k="$k" 'BEGIN { printf "%.6f", 1700000000 + k * 0.05 }')
  [[ "$stamp" == "$expected" ]] || fail "the first depth frame is listed at $stamp, not at its stamp $expected"
  ;;
*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac
stop_publishers
exit 0
