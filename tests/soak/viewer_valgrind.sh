#!/usr/bin/env bash
# The real viewer under valgrind's memcheck, in a virtual X server of its own, on vcam's moving
# scene for VALGRIND_FRAMES depth frames (console lines; default 300), ended with Escape:
#   viewer_valgrind.sh VIEWER LIBVCAM HWY_TIMER_PRELOAD SUPPRESSIONS WORK_DIR
# Passes when the viewer ends with status 0 and memcheck reports no invalid access and no
# definite leak beyond the suppressions (which cover only the GL driver and the loader).
# Slow: valgrind with software OpenGL draws about one frame a second on a loaded machine.
set -uo pipefail

# valgrind draws about a frame a second: waits get longer than screenshot.sh's default.
export GUI_TIMEOUT="${GUI_TIMEOUT:-1500}"
# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"

viewer="$1" libvcam="$2" preload="$3" suppressions="$4" work="$5"
frames="${VALGRIND_FRAMES:-300}"
# shellcheck source=../faults/fault_helpers.sh
source "$(dirname "$0")/../faults/fault_helpers.sh"

mkdir -p "$work"
rm -f "$work"/*
out="$work/out.txt" err="$work/err.txt" log="$work/memcheck.txt"
fail() {
  echo "FAIL: $*" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  echo "--- memcheck (errors and leaks)" >&2
  grep -E -A25 '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|.*definitely lost)' "$log" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS
export VCAM_SCENE=moving
export DEPTHSCOPE_REGISTRY="$work/registry.reg"
write_store vcam "$DEPTHSCOPE_REGISTRY" "$libvcam"

started=$SECONDS
# The preload keeps Highway's RDTSCP timer probe, which valgrind refuses here, from running.
gui_start "$out" "$err" env LD_PRELOAD="$preload" valgrind --tool=memcheck --error-exitcode=99 \
  --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --keep-debuginfo=yes --num-callers=40 --suppressions="$suppressions" --log-file="$log" \
  "$viewer"
gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window naming the device"
wait_lines "$out" "$frames" || fail "only $(wc -l <"$out") console lines"
ran=$((SECONDS - started))
gui_key Escape || fail "cannot send Escape"
gui_wait_exit
status=$?
echo "valgrind: $(wc -l <"$out") frames in ${ran} s, $((SECONDS - started)) s in all"
grep -E '(ERROR SUMMARY|definitely lost|indirectly lost|suppressed):' "$log"
((status == 0)) || fail "status $status (99: memcheck found errors)"
grep -q 'ERROR SUMMARY: 0 errors' "$log" || fail "memcheck reports errors"
echo "PASS: valgrind"
