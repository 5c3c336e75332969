#!/usr/bin/env bash
# The viewer publishing a played sequence (--publish NS) beside a viewer playing it back from the
# topics (--play ros2:NS), on a DDS domain of the test's own, loopback only, without multicast:
#   play_beside_publish_test.sh VIEWER DISPATCHER SEQUENCE WORK_DIR
# The subscriber's 30 console lines are a run of the publisher's lines, in the same order: the
# same depth samples, none skipped, repeated or reordered on the way (it may join after the
# publisher's first frames, which went out before its readers were there). Catches a frame lost
# or repeated between the two, a wrong size or byte order on either side.
set -uo pipefail

viewer="$1" dispatcher="$2" sequence="$3" work="$4"
rm -rf "$work"
mkdir -p "$work"
store="$work/registry.reg"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS ROS_AUTOMATIC_DISCOVERY_RANGE
export DEPTHSCOPE_REGISTRY="$store"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$dispatcher" >"$store"
export CYCLONEDDS_URI='<General><Interfaces><NetworkInterface name="lo"/></Interfaces><AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex><Peers><Peer Address="127.0.0.1"/></Peers></Discovery>'
ROS_DOMAIN_ID=$((1 + ($(printf 'beside%s' "$$" | cksum | cut -d' ' -f1) % 232)))
export ROS_DOMAIN_ID
ns=cam_beside

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.txt; do echo "--- $f (first lines)" >&2; head -n 40 "$f" >&2; done
  [[ -n "${publisherPid:-}" ]] && kill -TERM "$publisherPid" 2>/dev/null
  exit 1
}

timeout 120 "$viewer" --no-window --publish "$ns" --publish-wait-readers 1 --play "$sequence" \
  >"$work/published.txt" 2>"$work/publisher_err.txt" &
publisherPid=$!
timeout 60 "$viewer" --no-window --frames 30 --play "ros2:$ns" >"$work/played.txt" \
  2>"$work/player_err.txt" || fail "the player's status $?"
kill -TERM "$publisherPid" 2>/dev/null
wait "$publisherPid"
(($(wc -l <"$work/played.txt") == 30)) || fail "$(wc -l <"$work/played.txt") lines, not 30"
[[ ! -s "$work/player_err.txt" ]] || fail "the player wrote on standard error"
published=",$(paste -sd, "$work/published.txt"),"
played=",$(paste -sd, "$work/played.txt"),"
[[ "$published" == *"$played"* ]] ||
  fail "the played lines are not a run of the published ones"
exit 0
