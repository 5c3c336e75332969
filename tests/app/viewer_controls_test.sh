#!/usr/bin/env bash
# The viewer's camera controls on vcam, without a display:
#   viewer_controls_test.sh VIEWER LIBVCAM WORK_DIR
# --list-devices --with-controls lists vcam's controls under its device; --set is refused
# before anything runs (one line naming the control and its range, status 1, no samples) for a
# name no control has, a control the device lacks, a malformed value and one out of range; and
# what a setting does reaches the console samples (row 120, column 120 of 320x240 depth).
set -uo pipefail
viewer="$1" libvcam="$2" work="$3"
mkdir -p "$work"
out="$work/out.txt" err="$work/err.txt"
failed=0
unset DISPLAY WAYLAND_DISPLAY VCAM_FPS VCAM_DEVICES VCAM_TRACE VCAM_FAULTS
export VCAM_SCENE=static
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$work/registry.reg"
export DEPTHSCOPE_REGISTRY="$work/registry.reg"

report() {
  echo "FAIL: $1: $2" >&2
  echo "--- stdout" >&2; cat "$out" >&2
  echo "--- stderr" >&2; cat "$err" >&2
  failed=1
}

# expect NAME STATUS STDOUT STDERR ARGS...: the run's status and both streams, exactly.
expect() {
  local name="$1" want="$2" want_out="$3" want_err="$4"
  shift 4
  "$viewer" "$@" >"$out" 2>"$err"
  local status=$?
  ((status == want)) || { report "$name" "status $status (want $want)"; return; }
  [ "$(cat "$out")" = "$want_out" ] || { report "$name" "standard output differs"; return; }
  [ "$(cat "$err")" = "$want_err" ] || report "$name" "standard error differs"
}

listing="capture module 0: depthscope virtual capture
  device 0: depthscope virtual camera
    control auto_exposure: 0 (0 to 1, default 0)
    control exposure: 33 (1 to 200 ms, default 33)
    control gain: 0 (0 to 48, default 0)
    control auto_white_balance: 1 (0 to 1, default 1)
    control projector: 1 (0 to 1, default 1)
    control tilt: 0 (-27 to 27 degrees, default 0)
    control led: 1 (0 to 1, default 1)
    stream 0: colour"
"$viewer" --list-devices --with-controls >"$out" 2>"$err"
[ "$(head -n 10 "$out")" = "$listing" ] || report "the listing's controls" "not under the device"
[ -s "$err" ] && report "the listing's controls" "diagnostics written"

# Refusals before the run: status 1, one line, no sample.
expect "an unknown name is taken" 1 "" \
  'depthscope: --set exposur=1: unknown control "exposur" (controls: auto_exposure, exposure, gain, auto_white_balance, projector, tilt, led)' \
  --no-window --frames 1 --set exposur=1
expect "a value above the range is taken" 1 "" \
  'depthscope: --set exposure=500: control "exposure" takes 1 to 200 ms, not 500' \
  --no-window --frames 1 --set exposure=500
expect "a value below the range is taken" 1 "" \
  'depthscope: --set tilt=-30: control "tilt" takes -27 to 27 degrees, not -30' \
  --no-window --frames 1 --set tilt=-30
expect "a fraction of a bool is taken" 1 "" \
  'depthscope: --set projector=0.5: control "projector" takes 0 to 1, not 0.5' \
  --no-window --frames 1 --set projector=0.5
expect "a malformed value is taken" 1 "" \
  "depthscope: --set exposure=abc: control \"exposure\" takes a number, 1 to 200 ms, not 'abc'" \
  --no-window --frames 1 --set exposure=abc
expect "a malformed value hides the unknown name" 1 "" \
  'depthscope: --set shutter=fast: unknown control "shutter" (controls: auto_exposure, exposure, gain, auto_white_balance, projector, tilt, led)' \
  --no-window --frames 1 --set shutter=fast
expect "a later bad setting is let through after a good one" 1 "" \
  'depthscope: --set gain=49: control "gain" takes 0 to 48, not 49' \
  --no-window --frames 1 --set exposure=20 --set gain=49

# What a setting does, in the samples.
expect "the default sample changed" 0 $'3500\n3500' "" --no-window --frames 2
expect "the projector off still gives readings" 0 $'0\n0\n0' "" \
  --no-window --frames 3 --set projector=0
# fy = 160 / tan(30 degrees) = 277.128 at 320x240; 20 degrees down moves the scene
# round(fy tan 20 degrees) = 101 rows up, so row 120 shows the level picture's row 221: the
# floor 0.9 m below, at 0.9 fy / (221.5 - 120) = 2.457 m.
expect "tilting down does not move the floor up by the pinhole's rows" 0 $'2457\n2457' "" \
  --no-window --frames 2 --set tilt=-20
expect "colour's controls change depth" 0 $'3500\n3500' "" \
  --no-window --frames 2 --set exposure=66 --set gain=5 --set auto_exposure=1 \
  --set auto_white_balance=0 --set led=0

exit $failed
