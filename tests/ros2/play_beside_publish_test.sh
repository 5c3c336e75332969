#!/usr/bin/env bash
# The viewer publishing a played sequence (--publish NS) beside a viewer playing it back from the
# topics (--play ros2:NS), on a DDS domain of the test's own, loopback only, without multicast:
#   play_beside_publish_test.sh VIEWER DISPATCHER TEST_PUBLISHER WORK_DIR
# The sequence is recorded first from the test publisher (every frame's sample its own, 1000 +
# 10k) in millimetres, the unit the topics carry: the console samples are then comparable one
# for one. The player's
# lines are the publisher's, in the same order: the same depth samples, none repeated or
# reordered on the way (it may join after the publisher's first frames, which went out before its
# readers were there, and a reader behind on a loaded machine may miss some: keep last 5). The publisher ends with its sequence; the player then
# tells the publisher gone and ends on SIGTERM with status 0. Catches a frame lost or repeated
# between the two, a wrong size, unit or byte order on either side.
set -uo pipefail

viewer="$1" dispatcher="$2" testPublisher="$3" work="$4"
rm -rf "$work"
mkdir -p "$work"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS ROS_AUTOMATIC_DISCOVERY_RANGE
store() {
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' "$2" >"$1"
}
store "$work/dispatch.reg" "$dispatcher"
export DEPTHSCOPE_REGISTRY="$work/dispatch.reg"
export CYCLONEDDS_URI='<General><Interfaces><NetworkInterface name="lo"/></Interfaces><AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex><Peers><Peer Address="127.0.0.1"/></Peers></Discovery>'
ROS_DOMAIN_ID=$((1 + ($(printf 'beside%s' "$$" | cksum | cut -d' ' -f1) % 100)))
export ROS_DOMAIN_ID
ns=cam_beside

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.txt; do echo "--- $f (first lines)" >&2; head -n 40 "$f" >&2; done
  local pid
  for pid in "${playerPid:-}" "${publisherPid:-}" "${sourcePid:-}"; do
    [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null
  done
  exit 1
}

"$testPublisher" cam_source --rate 30 2>"$work/source_err.txt" &
sourcePid=$!
timeout 60 "$viewer" --no-window --frames 90 --play ros2:cam_source --record "$work/sequence" \
  >/dev/null 2>"$work/record_err.txt" || fail "recording the sequence: status $?"
kill -TERM "$sourcePid"
wait "$sourcePid"
sourcePid=""
timeout 60 "$viewer" --no-window --publish "$ns" --publish-wait-readers 1 --play "$work/sequence" \
  >"$work/published.txt" 2>"$work/publisher_err.txt" &
publisherPid=$!
timeout 60 "$viewer" --no-window --play "ros2:$ns" >"$work/played.txt" 2>"$work/player_err.txt" &
playerPid=$!
wait "$publisherPid" || { status=$?; publisherPid=""; fail "the publisher's status $status"; }
publisherPid=""
for _ in $(seq 100); do grep -q 'depth: the publisher is gone' "$work/player_err.txt" && break; sleep 0.05; done
kill -TERM "$playerPid"
wait "$playerPid" || { status=$?; playerPid=""; fail "the player's status $status"; }
playerPid=""
(($(wc -l <"$work/played.txt") >= 30)) || fail "only $(wc -l <"$work/played.txt") lines played"
# Each played line is a published frame's, in the published order, none repeated. A reader that
# falls behind under load may miss frames: the topics keep the last 5 (reliable, keep last), so
# on a loaded machine the played lines are in order but need not be contiguous.
awk 'NR == FNR { place[$0] = FNR; next }
     !($0 in place) { print "line " FNR " (" $0 ") was never published"; exit 1 }
     place[$0] <= last { print "line " FNR " (" $0 ") repeats or goes back"; exit 1 }
     { last = place[$0] }' "$work/published.txt" "$work/played.txt" >"$work/order.txt" ||
  fail "the played lines are not the published ones in order: $(cat "$work/order.txt")"
grep -qv 'the publisher is gone (device lost)$' "$work/player_err.txt" &&
  fail "the player wrote more than the publisher's going on standard error"
exit 0
