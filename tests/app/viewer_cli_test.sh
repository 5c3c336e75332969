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
# After it, the store a run reads and the core it names: a stale store would win unseen.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="/opt/x/libvcam.so"\n' >"$work/named.reg"
DEPTHSCOPE_REGISTRY="$work/named.reg" expect version-store 0 "^store: $work/named.reg\$" '' -- --version
DEPTHSCOPE_REGISTRY="$work/named.reg" expect version-core 0 '^core: /opt/x/libvcam.so$' '' -- --version
DEPTHSCOPE_REGISTRY="$work/none.reg" expect version-no-store 0 "^core: none \\($work/none.reg does not exist\\)\$" '' -- --version
expect help 0 '^usage: depthscope' '' -- --help
# Standard output belongs to the depth samples, even for a wrong argument.
expect unknown-argument 2 '' '^depthscope: unknown argument .--bogus.' -- --bogus
expect extra-argument 2 '' '^usage: depthscope' -- --help --version
# The new options' refusals come from the binary as one line, before anything opens.
expect frames-zero 2 '' "^depthscope: --frames takes a positive whole number of depth frames, not '0'$" -- --no-window --frames 0
expect frames-overflow 2 '' '^depthscope: --frames 99999999999999999999 is too large$' -- --frames 99999999999999999999
expect panel-without-window 2 '' '^depthscope: --panel needs the window' -- --panel --no-window
expect view-3d-without-panel 1 '' "^depthscope: --view-3d is the panel's 3D view: it needs --panel$" -- --view-3d --no-window
[[ $(wc -l <"$err") -eq 1 ]] || { echo "FAIL: view-3d-without-panel: more than one line" >&2; failed=1; }
expect help-names-view-3d 0 '--view-3d' '' -- --help
# A calibration file that cannot be used is refused, naming it, before anything opens.
printf 'image_width: [640\n' >"$work/broken.yaml"
expect calibration-not-yaml 2 '' "^depthscope: $work/broken.yaml: not YAML" -- --no-window --calibration "depth=$work/broken.yaml"
expect calibration-missing 2 '' "^depthscope: $work/none.yaml: " -- --list-devices --calibration "colour=$work/none.yaml"
[[ $(wc -l <"$err") -eq 1 ]] || { echo "FAIL: calibration-missing: more than one line" >&2; failed=1; }

# --save-ply onto anything that exists is refused before the run (with or without a window,
# on the camera or a recording), naming the file, and the file is left as it was.
printf 'mine' >"$work/taken.ply"
ln -sfn "$work/nowhere" "$work/dangling.ply"
expect save-ply-exists-no-window 1 '' "^depthscope: --save-ply $work/taken.ply: the file exists\$" -- --no-window --frames 1 --save-ply "$work/taken.ply"
expect save-ply-exists-window 1 '' "^depthscope: --save-ply $work/taken.ply: the file exists\$" -- --save-ply "$work/taken.ply"
expect save-ply-exists-record 1 '' "^depthscope: --save-ply $work/taken.ply: the file exists\$" -- --save-ply "$work/taken.ply" --record "$work/new-recording" --no-window
expect save-ply-dangling-link 1 '' "^depthscope: --save-ply $work/dangling.ply: the file exists\$" -- --no-window --save-ply "$work/dangling.ply"
expect save-ply-no-file 2 '' '^depthscope: --save-ply needs a file name$' -- --no-window --save-ply
expect save-ply-twice 2 '' '^depthscope: --save-ply is given twice$' -- --save-ply a.ply --save-ply b.ply
[[ "$(cat "$work/taken.ply")" == mine ]] || { echo "FAIL: save-ply: the existing file was changed" >&2; failed=1; }
[[ ! -e "$work/nowhere" && ! -e "$work/new-recording" ]] || { echo "FAIL: save-ply: something was written before the refusal" >&2; failed=1; }

# hostile NAME LINE -- ARGS...: refused with status 1 or 2 and LINE first on standard error,
# which holds no control character: a name's terminal escapes are written out (\x1B).
hostile() {
  local name="$1" line="$2"
  shift 3
  "$viewer" "$@" >"$out" 2>"$err"
  local status=$? why=""
  if ((status != 1 && status != 2)); then
    why="status $status (want a refusal)"
  elif [[ -s "$out" ]]; then
    why="something on standard output"
  elif LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$err"; then
    why="a control character on standard error"
  elif [[ "$(head -n 1 "$err")" != "$line" ]]; then
    why="not the line: $line"
  fi
  if [[ -n "$why" ]]; then
    echo "FAIL: $name: $why" >&2
    echo "--- stderr" >&2; cat -A "$err" >&2
    failed=1
  fi
}
esc=$'\e' bel=$'\a'
mkdir -p "$work/full$esc[2J" "$work/rec$esc[2J"
touch "$work/full$esc[2J/notes" "$work/rec$esc[2J/depth.txt"
hostile record-refused "depthscope: cannot record into $work/full\x1B[2J: it is not empty: record into a new or an empty folder" \
  -- --record "$work/full$esc[2J"
hostile record-refused-suggestion "depthscope: cannot record into $work/rec\x1B[2J: it holds a recording, left untouched: record into a new folder, such as $work/rec\x1B[2J-2" \
  -- --record "$work/rec$esc[2J"
hostile play-refused "depthscope: cannot play back $work/gone\x07: No such file or directory" \
  -- --play "$work/gone$bel"
hostile unknown-argument "depthscope: unknown argument '--\x1B[31mred'" -- "--$esc[31mred"
hostile frames-count "depthscope: --frames takes a positive whole number of depth frames, not '1\x1B[2J'" \
  -- --frames "1$esc[2J"

unset DISPLAY WAYLAND_DISPLAY
expect no-display 1 '' '^depthscope: no display' --
exit "$failed"
