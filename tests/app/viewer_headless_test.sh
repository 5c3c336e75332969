#!/usr/bin/env bash
# The depthscope binary without a display (DISPLAY and WAYLAND_DISPLAY unset), on vcam:
#   viewer_headless_test.sh SCENARIO VIEWER SCREEN_CHECK LIBVCAM FIXTURE SLOW_RENAME WORK_DIR
# frames: --no-window --frames 100 prints exactly 100 lines, each the static scene's sample,
#   nothing on standard error, status 0.
# play-frames: --no-window --play of the shared sequence with --frames 30: the lines are the
#   first 30 samples (row 240, column 240) of its depth PNGs; skipped without the sequence,
#   except under CI.
# record-sigint, record-sigterm, record-sighup: --no-window --record, then SIGINT, SIGTERM or
#   SIGHUP (the terminal closing): status 0, the lists name exactly the whole PNGs in the frame
#   folders and end with a line end, and the one diagnostic line is the summary with the listed
#   counts.
# record-control-name: --no-window --record into a new folder whose name holds a terminal
#   escape, with --frames 30: status 0, no control character on standard error, and the
#   summary names the folder with the escape written out (\x1B).
# play-end: --no-window --play of the shared sequence (36 depth frames) ends by itself with
#   status 0 at the end of the recording, with --frames asking for more (one line on standard
#   error giving the frames that came), with --frames asking for exactly as many, and without
#   --frames; the lines are the sequence's samples.
# one-stream: a folder holding only depth, or only colour, is refused before the window opens
#   (there is no display: the refusal comes first) naming the stream it lacks after the line
#   naming its missing list, with and without a window and with --panel.
# second-sigint: as record-sigint, with every rename slowed (SLOW_RENAME preloaded) so that the
#   drain after the first SIGINT takes seconds: a second SIGINT then ends the viewer at once
#   with status 130 and no summary, and every listed file is still a whole PNG.
# save-ply-appears: --no-window --save-ply FILE, and a file of that name made while the viewer
#   runs: at its end (SIGINT) it is refused in one line naming it, left as it was, no temporary
#   file stays, and the status is 1.
# kill-9: --no-window --record with the slowed renames, then SIGKILL: every listed file is a
#   whole PNG, the temporary files left are not listed, and the folder plays back: exactly its
#   listed depth frames.
set -uo pipefail
scenario="$1" viewer="$2" check="$3" libvcam="$4" fixture="$5" slowrename="$6" work="$7"

mkdir -p "$work"
rm -rf "${work:?}"/*
out="$work/out.txt" err="$work/err.txt" target="$work/target"
unset DISPLAY WAYLAND_DISPLAY VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS
export VCAM_SCENE=static
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$work/registry.reg"
export DEPTHSCOPE_REGISTRY="$work/registry.reg"
# A run that hangs fails rather than holding the suite.
TIMEOUT=60
pid=""

fail() {
  echo "FAIL: $scenario: $*" >&2
  echo "--- viewer stdout: $(wc -l <"$out" 2>/dev/null) lines, first ones:" >&2
  head -n 5 "$out" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  [[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null
  exit 1
}

# start ARGS...: the viewer in the background (pid), its streams in out and err. For
# record-sighup, SIGHUP as a terminal would leave it, even when the suite runs under nohup.
start() {
  local launcher=()
  [[ "$scenario" == record-sighup ]] && launcher=(env --default-signal=HUP)
  "${launcher[@]}" "$viewer" "$@" >"$out" 2>"$err" &
  pid=$!
}

# await_lines N: until standard output has N lines or more.
await_lines() {
  local deadline=$((SECONDS + TIMEOUT))
  until (($(wc -l <"$out") >= $1)); do
    kill -0 "$pid" 2>/dev/null || fail "the viewer ended with $(wc -l <"$out") lines, before $1"
    ((SECONDS < deadline)) || fail "fewer than $1 lines after $TIMEOUT s"
    sleep 0.05
  done
}

# await_exit WANT: the viewer ends (within the timeout) with status WANT.
await_exit() {
  local deadline=$((SECONDS + TIMEOUT)) status
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "still running after $TIMEOUT s"
    sleep 0.05
  done
  wait "$pid"
  status=$?
  pid=""
  ((status == $1)) || fail "exit status $status, want $1"
}

# expect_summary [SHOWN]: the one diagnostic line is the summary giving the listed counts,
# naming the target as SHOWN (by default as it is).
expect_summary() {
  local counts depth colour shown="${1:-$target}"
  counts="$("$fixture" check "$target")" || fail "the recording does not check"
  read -r _ depth _ colour <<<"$counts"
  ((depth > 0 && colour > 0)) || fail "a stream without frames: $counts"
  mapfile -t lines <"$err"
  ((${#lines[@]} == 1)) || fail "want the summary alone on standard error"
  [[ "${lines[0]}" =~ ^"depthscope: recorded into $shown: depth $depth written, "[0-9]+" dropped; colour $colour written, "[0-9]+" dropped"$ ]] ||
    fail "the summary does not give the listed counts ($counts)"
  echo "recording: $counts"
}

# need_sequence: sets sequence to the shared sequence's folder; without it the scenario is
# skipped, except under CI, where it fails.
need_sequence() {
  sequence="${DEPTHSCOPE_RGBD_DATA:-$(dirname "$0")/../../../shared/data/rgbd}/tum_fr1_rpy"
  if [[ ! -d "$sequence" ]]; then
    [[ "${CI:-}" == true || "${CI:-}" == 1 ]] && fail "the shared sequence is missing: $sequence"
    echo "SKIP: the shared sequence is not at $sequence"
    exit 0
  fi
}

case "$scenario" in
  setup-fails)
    # Rows: the arguments of a run that cannot set up (no runtime registered): it ends with
    # status 1 and says why, where it used to wait for frames it would never read.
    printf 'Windows Registry Editor Version 5.00\n' >"$work/empty.reg"
    while read -r -a arguments; do
      DEPTHSCOPE_REGISTRY="$work/empty.reg" start "${arguments[@]}"
      await_exit 1
      [[ ! -s "$out" ]] || fail "${arguments[*]}: standard output is not empty"
      grep -q '^depthscope: cannot open the depth stream: ' "$err" ||
        fail "${arguments[*]}: the set-up's failure is not told"
    done <<ROWS
--no-window
--no-window --frames 5
ROWS
    ;;
  save-ply-appears)
    start --no-window --save-ply "$work/cloud.ply"
    await_lines 3
    printf 'mine' >"$work/cloud.ply"
    kill -INT "$pid"
    await_exit 1
    [[ "$(cat "$work/cloud.ply")" == mine ]] || fail "the file made meanwhile was overwritten"
    [[ ! -e "$work/cloud.ply.part" ]] || fail "the temporary file was left"
    [[ "$(cat "$err")" == "depthscope: --save-ply $work/cloud.ply: the file exists" ]] ||
      fail "not the one refusal line"
    ;;
  frames)
    start --no-window --frames 100
    await_exit 0
    (($(wc -l <"$out") == 100)) || fail "$(wc -l <"$out") lines, want 100"
    sample="$("$check" --sample)" || fail "no expected sample"
    bad="$(grep -cvx -- "$sample" "$out")"
    [[ "$bad" == 0 ]] || fail "$bad lines are not '$sample'"
    [[ ! -s "$err" ]] || fail "diagnostics on a sound camera"
    ;;
  play-end)
    need_sequence
    "$fixture" depth-samples "$sequence" 240 240 >"$work/expected.txt" ||
      fail "cannot read the sequence's samples"
    count=$(wc -l <"$work/expected.txt")
    # Rows: the --frames arguments (none: no limit), the diagnostics wanted. Each row catches
    # a run that never ends after the last frame.
    while IFS='|' read -r frames want; do
      if [[ -n "$frames" ]]; then start --play "$sequence" --no-window --frames "$frames"; else start --play "$sequence" --no-window; fi
      await_exit 0
      diff "$work/expected.txt" "$out" >&2 || fail "--frames '$frames': the lines are not the sequence's samples"
      [[ "$(cat "$err")" == "$want" ]] || fail "--frames '$frames': want '$want' on standard error"
    done <<ROWS
100|depthscope: the recording ended after $count of 100 frames
$count|
|
ROWS
    ;;
  one-stream)
    need_sequence
    # Three frames of one stream each.
    for kind in depth rgb; do
      mkdir -p "$work/$kind-only/$kind"
      grep -v '^#' "$sequence/$kind.txt" | head -n 3 >"$work/$kind-only/$kind.txt"
      while read -r _ file; do cp "$sequence/$file" "$work/$kind-only/$file"; done <"$work/$kind-only/$kind.txt"
    done
    # Rows: the folder, the list and the stream it lacks, the further arguments.
    while IFS='|' read -r folder list lacks args; do
      # shellcheck disable=SC2086 # the arguments are words
      start --play "$work/$folder" $args
      await_exit 1
      want="depthscope: $work/$folder/$list: cannot open: No such file or directory
depthscope: cannot play back $work/$folder: it holds no readable $lacks frame, and the viewer shows depth and colour"
      [[ "$(cat "$err")" == "$want" ]] || fail "$folder $args: want '$want' on standard error"
      [[ ! -s "$out" ]] || fail "$folder $args: console lines"
    done <<'ROWS'
depth-only|rgb.txt|colour|
depth-only|rgb.txt|colour|--no-window
depth-only|rgb.txt|colour|--panel
rgb-only|depth.txt|depth|
rgb-only|depth.txt|depth|--no-window
rgb-only|depth.txt|depth|--panel
ROWS
    ;;
  play-frames)
    need_sequence
    "$fixture" depth-samples "$sequence" 240 240 | head -n 30 >"$work/expected.txt" ||
      fail "cannot read the sequence's samples"
    (($(wc -l <"$work/expected.txt") == 30)) || fail "the sequence has fewer than 30 frames"
    start --play "$sequence" --frames 30 --no-window
    await_exit 0
    diff "$work/expected.txt" "$out" >&2 || fail "the lines are not the sequence's first 30 samples"
    [[ ! -s "$err" ]] || fail "diagnostics on a sound sequence"
    ;;
  record-sigint | record-sigterm | record-sighup)
    export VCAM_SCENE=moving
    start --no-window --record "$target"
    await_lines 30
    signal="${scenario#record-sig}"
    kill -s "${signal^^}" "$pid"
    await_exit 0
    expect_summary
    ;;
  record-control-name)
    export VCAM_SCENE=moving
    target="$work/new"$'\e[31m'"red"
    start --no-window --record "$target" --frames 30
    await_exit 0
    ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$err" ||
      fail "a control character on standard error"
    expect_summary "$work/new\\x1B[31mred"
    ;;
  second-sigint)
    export VCAM_SCENE=moving
    # ASan insists on coming first among the libraries; the preloaded one intercepts nothing
    # of ASan's.
    LD_PRELOAD="$slowrename" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      start --no-window --record "$target"
    # 20 frames offered, a few renamed: both queues are full.
    await_lines 20
    kill -INT "$pid"
    # The drain ahead takes a rename of 200 ms per queued frame: seconds.
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "the drain ended within 0.3 s: nothing left to interrupt"
    kill -INT "$pid"
    await_exit 130
    ! grep -q 'recorded into' "$err" || fail "a summary after the second SIGINT"
    counts="$("$fixture" check-crashed "$target")" || fail "a listed file is not a whole PNG"
    echo "recording: $counts"
    ;;
  kill-9)
    export VCAM_SCENE=moving
    LD_PRELOAD="$slowrename" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      start --no-window --record "$target"
    await_lines 30
    kill -KILL "$pid"
    await_exit 137
    counts="$("$fixture" check-crashed "$target")" || fail "a listed file is not a whole PNG"
    echo "recording: $counts"
    read -r _ depth _ colour _ unlisted <<<"$counts"
    ((depth > 0)) || fail "no depth frame listed: nothing to play back"
    # The writers sleep before each rename: a temporary file is there to be left over.
    ((unlisted > 0)) || fail "no temporary file left over: the case was not exercised"
    start --no-window --play "$target" --frames "$depth"
    await_exit 0
    (($(wc -l <"$out") == depth)) || fail "played $(wc -l <"$out") depth frames, want $depth"
    [[ ! -s "$err" ]] || fail "playing back the recording reports a problem"
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "PASS: $scenario"
