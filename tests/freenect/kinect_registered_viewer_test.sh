#!/usr/bin/env bash
# --aligned-depth with a Kinect, end to end through the dispatching core, on the stand-in
# libfreenect (unpluggable_kinect.c: the replay library lists no registered depth mode and aborts
# when asked for one), without a window:
#   kinect_registered_viewer_test.sh VIEWER DISPATCHER STAND_IN_DIR WORK_DIR
# The stand-in's depth samples are its frame number, plus 4096 in the registered mode. With
# --aligned-depth every console line is a registered frame's, in the order made; without it, the
# millimetre mode's, as before; nothing on standard error either way.
set -uo pipefail
viewer="$1" dispatcher="$2" stand_in="$3" work="$4"
mkdir -p "$work"
rm -rf "${work:?}"/*
out="$work/out.txt" err="$work/err.txt" store="$work/registry.reg"
fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout" >&2; head -n 20 "$out" >&2
  echo "--- stderr" >&2; cat "$err" >&2
  exit 1
}
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$dispatcher" >"$store"
export DEPTHSCOPE_REGISTRY="$store" LD_LIBRARY_PATH="$stand_in"
unset VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS FAKENECT_PATH DISPLAY WAYLAND_DISPLAY

# run LOW HIGH ARGS...: five console lines, each in [LOW, HIGH) and each above the one before.
run() {
  local low="$1" high="$2"
  shift 2
  "$viewer" --device Kinect --no-window --frames 5 "$@" >"$out" 2>"$err" || fail "$* : status $?"
  [[ ! -s "$err" ]] || fail "$* : diagnostics written"
  (($(wc -l <"$out") == 5)) || fail "$* : want 5 console lines"
  local last=0 line
  while read -r line; do
    [[ "$line" =~ ^[0-9]+$ ]] && ((line >= low && line < high && line > last)) ||
      fail "$* : $line is not a later frame of the mode wanted"
    last=$line
  done <"$out"
}

run 4097 8192 --aligned-depth
run 1 4096
echo PASS
