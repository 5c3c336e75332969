#!/usr/bin/env bash
# The command line beyond the viewer itself: viewer_cli_test.sh VIEWER WORK_DIR
set -uo pipefail
viewer="$1" work="$2"
mkdir -p "$work"
out="$work/out.txt" err="$work/err.txt"
failed=0

# expect NAME STATUS STDOUT_REGEX STDERR_REGEX -- ARGS...: an empty regex means empty output.
expect() {
  local name="$1" want="$2" outRe="$3" errRe="$4"
  shift 5
  "$viewer" "$@" >"$out" 2>"$err"
  local status=$?
  local ok=1
  ((status == want)) || ok=0
  if [[ -z "$outRe" ]]; then [[ ! -s "$out" ]] || ok=0; else grep -Eq -- "$outRe" "$out" || ok=0; fi
  if [[ -z "$errRe" ]]; then [[ ! -s "$err" ]] || ok=0; else grep -Eq -- "$errRe" "$err" || ok=0; fi
  if ((ok == 0)); then
    echo "FAIL: $name: status $status (want $want)" >&2
    echo "--- stdout" >&2; cat "$out" >&2
    echo "--- stderr" >&2; cat "$err" >&2
    failed=1
  fi
}

expect version 0 '^depthscope [0-9]+\.[0-9]+\.[0-9]+$' '' -- --version
expect help 0 '^usage: depthscope' '' -- --help
# Standard output belongs to the depth samples, even for a wrong argument.
expect unknown-argument 2 '' '^depthscope: unknown argument .--bogus.' -- --bogus
expect extra-argument 2 '' '^usage: depthscope' -- --help --version
# The new options' refusals come from the binary as one line, before anything opens.
expect frames-zero 2 '' "^depthscope: --frames takes a positive whole number of depth frames, not '0'$" -- --no-window --frames 0
expect frames-overflow 2 '' '^depthscope: --frames 99999999999999999999 is too large$' -- --frames 99999999999999999999
expect panel-without-window 2 '' '^depthscope: --panel needs the window' -- --panel --no-window
unset DISPLAY WAYLAND_DISPLAY
expect no-display 1 '' '^depthscope: no display' --
exit "$failed"
