#!/usr/bin/env bash
# depthscope --list-devices through the dispatcher installed in a folder of its own, with
# something other than a library file among its back ends:
#   odd_back_ends_test.sh VIEWER DISPATCHER LIBVCAM WORK_DIR
# Each odd entry is named once on standard error and skipped, and vcam beside it still lists
# its devices (status 0). A hang fails the row instead of holding the suite: dlopen waits on a
# FIFO for a writer that never comes.
set -uo pipefail
viewer="$1" dispatcher="$2" libvcam="$3" work="$4"
mkdir -p "$work"
rm -rf "${work:?}"/*
unset DISPLAY WAYLAND_DISPLAY VCAM_FPS VCAM_SCENE VCAM_DEVICES VCAM_TRACE VCAM_FAULTS
# Far beyond a listing's time: only a run that waits for good reaches it.
HANG=60
failed=0

# row NAME FAULT MAKE: MAKE makes the odd entry at the path given to it.
row() {
  local name="$1" fault="$2" make="$3"
  local installed="$work/$name" out="$work/$name.out" err="$work/$name.err"
  mkdir -p "$installed/backends"
  ln -s "$dispatcher" "$installed/libdepthscope_dispatch.so"
  ln -s "$libvcam" "$installed/backends/90-vcam.so"
  local odd="$installed/backends/15-odd.so"
  "$make" "$odd" "$installed"
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
    "$installed/libdepthscope_dispatch.so" >"$installed/registry.reg"
  DEPTHSCOPE_REGISTRY="$installed/registry.reg" timeout -k 5 "$HANG" "$viewer" --list-devices \
    >"$out" 2>"$err"
  local status=$? why=""
  if ((status == 124 || status == 137)); then
    why="still running after $HANG s"
  elif ((status != 0)); then
    why="status $status (want 0)"
  elif ! grep -qx '  device 0: depthscope virtual camera' "$out"; then
    why="vcam's device is not listed"
  elif [[ "$(cat "$err")" != "depthscope: camera back end $odd skipped: not a regular file" ]]; then
    why="standard error is not the one line naming $odd"
  fi
  if [[ -n "$why" ]]; then
    echo "FAIL: $name ($fault): $why" >&2
    echo "--- stdout" >&2; cat "$out" >&2
    echo "--- stderr" >&2; cat "$err" >&2
    failed=1
  else
    echo "PASS: $name"
  fi
}

make_fifo() { mkfifo "$1"; }
make_link_to_fifo() { mkfifo "$2/pipe" && ln -s "$2/pipe" "$1"; }
make_folder() { mkdir "$1"; }
make_link_to_device() { ln -s /dev/zero "$1"; }

row fifo "dlopen waits on it: every session hangs" make_fifo
row link-to-fifo "the link is followed to a FIFO: every session hangs" make_link_to_fifo
row folder "a folder is handed to dlopen" make_folder
row link-to-device "a device is handed to dlopen, which reads it" make_link_to_device
exit "$failed"
