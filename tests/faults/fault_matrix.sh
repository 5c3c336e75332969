#!/usr/bin/env bash
# One row of the fault matrix (fault_cases.txt): the depthscope binary under a virtual X server
# of its own, with a fault injected through vcam's schedule or a broken configuration store.
#   fault_matrix.sh CASE CASES_FILE VIEWER SCREEN_CHECK LIBVCAM NO_ENTRY_LIB WORK_DIR
#
# Columns of a row: name | store | environment | steps.
#   store: vcam (Core names libvcam), none (no store file), missing-lib (Core names a file that
#     does not exist), not-lib (a text file), no-entry (a library without CamSession_Create),
#     malformed (a store with a broken line 3), other-type (Core is an expandable string),
#     too-long (Core of 256 characters).
#   environment: NAME=VALUE words for the viewer (VCAM_SCENE, VCAM_FAULTS, VCAM_DEVICES).
#   steps, separated by ";", run in order:
#     wait-lines:N          until standard output has N lines or more
#     lines:N               standard output has exactly N lines now
#     settle:N              wait-lines:N, two seconds, then lines:N
#     sleep:S               pause S seconds
#     shot:NAME             capture the window
#     same:A,B,REGION       captures A and B equal in REGION (grey, colour or both pictures)
#     differ:A,B,REGION     captures A and B differ in REGION
#     black:A,REGION        REGION of capture A is black
#     screen:MODE           captures until app_screen_check passes in MODE (none, empty, ...)
#     escape                press Escape: the viewer must end with status 0; the time from the
#                           key to the exit is printed (a hang fails after FAULTS_EXIT_LIMIT_MS,
#                           default 5000: a loaded machine must not fail a sound viewer)
#     sample                (after escape) every line is the static scene's sample
#     stdout-empty          (after escape) nothing on standard output
#     no-diag               (after escape) no "depthscope:" line on standard error
#     diag:N:TEXT           (after escape) exactly N "depthscope:" lines, each containing TEXT
#                           (@STORE@ and @LIB@ stand for the store file and the Core value)
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"

name="$1" cases="$2" viewer="$3" check="$4" libvcam="$5" noentry="$6" work="$7"
# shellcheck source=fault_helpers.sh
source "$(dirname "$0")/fault_helpers.sh"

row="$(grep -E "^${name} *\|" "$cases")"
[[ -n "$row" ]] || { echo "FAIL: no case '$name' in $cases" >&2; exit 1; }
IFS='|' read -r _ store environment steps <<<"$row"
store="$(trim "$store")" environment="$(trim "$environment")" steps="$(trim "$steps")"

mkdir -p "$work"
rm -rf "${work:?}"/*
out="$work/out.txt"
err="$work/err.txt"

fail() {
  echo "FAIL: $name: $*" >&2
  echo "--- viewer stdout: $(line_count) lines, first ones:" >&2
  head -n 5 "$out" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

line_count() { wc -l <"$out" 2>/dev/null || echo 0; }

# The store and the Core value of the row.
registry="$work/registry.reg"
core=""
case "$store" in
  vcam) core="$libvcam" ;;
  none) ;;
  missing-lib) core="$work/no-such-dir/libvcam.so" ;;
  not-lib)
    core="$work/not-a-library.so"
    echo "this is not a shared library" >"$core"
    ;;
  no-entry) core="$noentry" ;;
  malformed | other-type | too-long) ;;
  *) fail "unknown store '$store'" ;;
esac
write_store "$store" "$registry" "$core" || fail "cannot write the store"

# A clean environment for vcam, then the row's settings.
unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS VCAM_SCENE
export DEPTHSCOPE_REGISTRY="$registry"
for assignment in $environment; do
  export "${assignment%%=*}=$(expand_faults "${assignment#*=}")"
done

exit_limit_ms="${FAULTS_EXIT_LIMIT_MS:-5000}"
exited=0

gui_start "$out" "$err" "$viewer"
# The title names the virtual camera once set-up located it, and stays the program's otherwise.
gui_wait_window '^depthscope(: depthscope virtual camera)?$' || fail "no window"

IFS=';' read -ra list <<<"$steps"
for step in "${list[@]}"; do
  step="$(trim "$step")"
  [[ -z "$step" ]] && continue
  verb="${step%%:*}"
  arg="${step#*:}"
  case "$verb" in
    wait-lines)
      wait_lines "$out" "$arg" || fail "$step: only $(line_count) lines"
      ;;
    lines)
      (($(line_count) == arg)) || fail "$step: $(line_count) lines"
      ;;
    settle)
      wait_lines "$out" "$arg" || fail "$step: only $(line_count) lines"
      sleep 2
      (($(line_count) == arg)) || fail "$step: $(line_count) lines, want $arg for good"
      ;;
    sleep) sleep "$arg" ;;
    shot)
      gui_capture "$work/$arg.png" || fail "$step: no capture"
      ;;
    same | differ)
      IFS=',' read -r a b region <<<"$arg"
      region_equal "$work/$a.png" "$work/$b.png" "$region"
      result=$?
      ((result > 1)) && fail "$step: cannot compare"
      [[ "$verb" == same && $result -ne 0 ]] && fail "$step: the $region picture changed"
      [[ "$verb" == differ && $result -eq 0 ]] && fail "$step: the $region picture stood still"
      ;;
    black)
      IFS=',' read -r a region <<<"$arg"
      region_black "$work/$a.png" "$region" || fail "$step: the $region picture is not black"
      ;;
    screen)
      screen_shows "$check" "$work" "$arg" || fail "$step: the window does not show '$arg'"
      ;;
    escape)
      gui_focus || fail "cannot focus the window"
      started="$(date +%s%N)"
      xdotool key Escape || fail "cannot send Escape"
      wait_exit_ms "$started" 120000
      status=$?
      elapsed_ms="$WAITED_MS"
      echo "escape-to-exit: ${elapsed_ms} ms"
      ((status == 0)) || fail "exit status $status after Escape, want 0"
      ((elapsed_ms <= exit_limit_ms)) ||
        fail "the viewer took ${elapsed_ms} ms to end after Escape (limit ${exit_limit_ms})"
      exited=1
      ;;
    sample)
      expected="$(VCAM_SCENE=static "$check" --sample)" || fail "no expected sample"
      [[ -s "$out" ]] || fail "no console lines"
      bad="$(grep -cvx -- "$expected" "$out")"
      [[ "$bad" == 0 ]] || fail "$bad console lines are not '$expected'"
      ;;
    stdout-empty)
      [[ ! -s "$out" ]] || fail "standard output is not empty"
      ;;
    no-diag)
      ! grep -q '^depthscope:' "$err" || fail "a diagnostic on a sound camera"
      ;;
    diag)
      count="${arg%%:*}"
      text="${arg#*:}"
      text="${text//@STORE@/$registry}"
      text="${text//@LIB@/$core}"
      mapfile -t diagnostics < <(grep '^depthscope:' "$err")
      ((${#diagnostics[@]} == count)) || fail "${#diagnostics[@]} diagnostic lines, want $count"
      for line in "${diagnostics[@]}"; do
        [[ "$line" == *"$text"* ]] || fail "diagnostic '$line' lacks '$text'"
      done
      if ((count == 2)); then
        [[ "${diagnostics[0]}" == *"depth stream"* && "${diagnostics[1]}" == *"colour stream"* ]] ||
          fail "want the depth pipeline's line, then the colour pipeline's"
      fi
      ;;
    *) fail "unknown step '$step'" ;;
  esac
done
((exited)) || fail "the steps never pressed Escape"
echo "PASS: $name ($(line_count) console lines)"
