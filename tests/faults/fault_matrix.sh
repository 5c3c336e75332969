#!/usr/bin/env bash
# One row of the fault matrix (fault_cases.txt): the depthscope binary under a virtual X server
# of its own, with a fault injected through vcam's schedule or a broken configuration store.
#   fault_matrix.sh CASE CASES_FILE VIEWER SCREEN_CHECK LIBVCAM NO_ENTRY_LIB WORK_DIR X11_FRAMES
#     [RECORDING_FIXTURE]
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
#     settle:N              wait-lines:N, frames:60, then lines:N: the lines stay N while the
#                           viewer goes on updating
#     frames:N              until the viewer has drawn N more times (each update ends in a
#                           draw): proof that it ran, where a pause would only hope so
#     sleep:S               pause S seconds
#     shot:NAME             capture the window
#     same:A,B,REGION       captures A and B equal in REGION (grey, colour or both pictures)
#     differ:A,B,REGION     captures A and B differ in REGION
#     moves:REGION[,A,B]    captures until two in a row differ in REGION (the picture moves),
#                           kept as A and B when named
#     black:A,REGION        REGION of capture A is black
#     screen:MODE           captures until app_screen_check passes in MODE (none, empty, ...)
#     escape                press Escape: the viewer must end with status 0 (a hang fails after
#                           two minutes); the time from the key to the exit is printed against
#                           the 1 s the viewer aims at, a figure that is reported, not asserted:
#                           a loaded machine must not fail a sound viewer
#     escape:N              the same, ending with status N
#     sample                (after escape) every line is the static scene's sample
#     stdout-empty          (after escape) nothing on standard output
#     no-diag               (after escape) no "depthscope:" line on standard error
#     diag:N:TEXT           (after escape) exactly N "depthscope:" lines, each containing TEXT
#                           (@STORE@ and @LIB@ stand for the store file and the Core value,
#                           @TARGET@ for the target path)
#     no-other-stderr       (after escape) standard error holds "depthscope:" lines only
#   Recording and playing back (disk, target, args and fsize are taken before the viewer
#   starts; with exits in a row no window is waited for):
#     target:KIND           prepares the target path @TARGET@: new (nothing there), empty (an
#                           empty folder), recording (a folder holding a small recording),
#                           not-empty (a folder holding another file), file (a regular file),
#                           under-file (a path under a regular file), unwritable (a path where
#                           no folder can be made), no-lists (a folder without list files),
#                           no-frame (a recording whose frames are all cut short),
#                           oni-cut-short (an OpenNI2 recording's header cut short),
#                           other-recording (a file of another recorder's format)
#     args:WORDS            the viewer's arguments (@TARGET@ stands for the target path)
#     disk:KB               (before target) mounts a file system of KB kilobytes (tmpfs; needs
#                           root) on which the target is prepared: a full disk
#     fsize:KB              runs the viewer under a file-size limit of KB kilobytes with SIGXFSZ
#                           ignored: a write past it fails with "File too large"
#     exits:N               the viewer ends by itself with status N, before any window opens
#     untouched             nothing in the target changed (names, sizes, times, contents)
#     wait-diag:TEXT        until a "depthscope:" line on standard error contains TEXT
#     recording             (after escape) the target's lists name exactly the PNGs in its frame
#                           folders, each decodes whole, both streams have frames, and the one
#                           "depthscope:" line is the summary with the listed counts
#     recording:stopped     the same after a failed write, except that a stream may have no
#                           frames: the lines are the stop line, whose frames kept are the
#                           listed counts, and then the summary
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"

name="$1" cases="$2" viewer="$3" check="$4" libvcam="$5" noentry="$6" work="$7" frames="$8"
fixture="${9:-}"
# shellcheck source=fault_helpers.sh
source "$(dirname "$0")/fault_helpers.sh"

row="$(grep -E "^${name} *\|" "$cases")"
[[ -n "$row" ]] || { echo "FAIL: no case '$name' in $cases" >&2; exit 1; }
IFS='|' read -r _ store environment steps <<<"$row"
store="$(trim "$store")" environment="$(trim "$environment")" steps="$(trim "$steps")"

disk="$work/disk"
mountpoint -q "$disk" 2>/dev/null && umount -l "$disk"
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

exited=0

# Steps that prepare the run, taken before the viewer starts.
target="" file_limit="" ends_alone=0 base="$work"
viewer_args=()
IFS=';' read -ra list <<<"$steps"
for step in "${list[@]}"; do
  step="$(trim "$step")"
  case "${step%%:*}" in
    disk)
      { mkdir -p "$disk" && mount -t tmpfs -o "size=${step#*:}k" depthscope-faults "$disk"; } ||
        fail "$step: cannot mount a small file system (this row needs root)"
      trap 'umount -l "$disk"' EXIT
      base="$disk"
      ;;
    target)
      target="$(prepare_target "${step#*:}" "$base" "$fixture")" || fail "$step: cannot prepare it"
      snapshot "$target" >"$work/target-before.txt"
      ;;
    args) read -ra viewer_args <<<"${step#*:}" ;;
    fsize) file_limit="${step#*:}" ;;
    exits) ends_alone=1 ;;
  esac
done
viewer_args=("${viewer_args[@]//@TARGET@/$target}")

if [[ -n "$file_limit" ]]; then
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  gui_start "$out" "$err" bash -c 'trap "" XFSZ; ulimit -f "$1" || exit 125; shift; exec "$@"' \
    limit "$file_limit" "$viewer" "${viewer_args[@]}"
else
  gui_start "$out" "$err" "$viewer" "${viewer_args[@]}"
fi
# The title names the device once set-up located it, and stays the program's otherwise.
((ends_alone)) || gui_wait_window '^depthscope(: .+)?$' || fail "no window"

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
      "$frames" "$GUI_WID" 60 "$GUI_TIMEOUT" || fail "$step: the viewer stopped drawing"
      (($(line_count) == arg)) || fail "$step: $(line_count) lines, want $arg for good"
      ;;
    frames)
      "$frames" "$GUI_WID" "$arg" "$GUI_TIMEOUT" || fail "$step: the viewer stopped drawing"
      ;;
    moves)
      IFS=',' read -r region a b <<<"$arg"
      picture_moves "$work" "$region" "${a:-moves-a}" "${b:-moves-b}" ||
        fail "$step: the $region picture stood still for ${GUI_TIMEOUT} s"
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
    disk | target | args | fsize) ;;
    exits)
      waited=0
      while gui_alive; do
        [[ -z "$(xdotool search --onlyvisible --name '^depthscope$' 2>/dev/null)" ]] ||
          fail "$step: a window opened"
        ((waited++ < GUI_TIMEOUT * 20)) || fail "$step: still running after ${GUI_TIMEOUT} s"
        sleep 0.05
      done
      wait "$GUI_PID"
      status=$?
      ((status == arg)) || fail "$step: exit status $status"
      exited=1
      ;;
    untouched)
      snapshot "$target" | diff "$work/target-before.txt" - >&2 || fail "$step: the target changed"
      ;;
    wait-diag)
      waited=0
      until grep '^depthscope:' "$err" | grep -qF -- "$arg"; do
        gui_alive || fail "$step: the viewer ended"
        ((waited++ < GUI_TIMEOUT * 10)) || fail "$step: no such line within ${GUI_TIMEOUT} s"
        sleep 0.1
      done
      ;;
    recording)
      check_recording "$fixture" "$target" "$err" "$([[ "$arg" == stopped ]] && echo 1 || echo 0)" ||
        fail "$step: the recording does not add up"
      ;;
    no-other-stderr)
      ! grep -v '^depthscope:' "$err" >&2 || fail "lines other than the viewer's diagnostics"
      ;;
    escape)
      want=0
      [[ "$step" == escape:* ]] && want="$arg"
      gui_focus || fail "cannot focus the window"
      started="$(date +%s%N)"
      xdotool key Escape || fail "cannot send Escape"
      wait_exit_ms "$started" 120000
      status=$?
      elapsed_ms="$WAITED_MS"
      if ((elapsed_ms <= 1000)); then
        echo "escape-to-exit: ${elapsed_ms} ms (within the 1 s aimed at)"
      else
        echo "escape-to-exit: ${elapsed_ms} ms (OVER the 1 s aimed at; reported, not asserted)"
      fi
      ((status == want)) || fail "exit status $status after Escape, want $want"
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
      text="${text//@TARGET@/$target}"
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
