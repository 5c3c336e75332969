#!/usr/bin/env bash
# Drives a program's window under an X server and looks at it: start, wait for the window, send
# keys, capture a PNG, read pixels, close, wait for the exit status.
#
# Sourced by test scripts for the gui_* functions below (they need DISPLAY set, e.g. under
# xvfb-run). Run directly, it takes one screenshot:
#   screenshot.sh [--title REGEX] [--ready REGEX] [--keys "KEY ..."] [--pixel X,Y]...
#                 --out FILE.png -- PROGRAM [ARGS]
# which starts PROGRAM (under its own virtual X server when DISPLAY is unset), waits for a visible
# window whose name matches REGEX (default: any) and for a line of the program's standard output
# matching the --ready REGEX (without one, a second), sends the keys with xdotool, captures the window,
# prints "X,Y: R G B" for each --pixel, then presses Escape and exits with the program's status.
#
# Waits poll with generous timeouts (GUI_TIMEOUT seconds, default 120): a loaded machine with
# software OpenGL can take long to show the first frame.

GUI_TIMEOUT="${GUI_TIMEOUT:-120}"
GUI_PID=""
GUI_WID=""

gui_fail() {
  echo "gui: $*" >&2
  return 1
}

# gui_own_display SCRIPT [ARGS...]: call first thing in a test script as
# `gui_own_display "$0" "$@"`. Without DISPLAY it runs SCRIPT again under a virtual X server of
# its own and exits with its status; with DISPLAY it returns once the display answers.
# Other programs on the machine may start servers at the same time; when two pick the same
# number, the loser's clients talk to the winner's server and are refused. So: a random number,
# a check that the display answers (status 77 when it does not), and another server then.
# -noreset: the server would otherwise reset when its last client (the check) leaves, and refuse
# connections while it does.
gui_own_display() {
  if [[ -n "${DISPLAY:-}" ]]; then
    xdpyinfo >/dev/null 2>&1 || exit 77
    return 0
  fi
  local attempt status
  for attempt in 1 2 3 4 5; do
    xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1024x768x24 -noreset" "$@"
    status=$?
    ((status != 77)) && exit "$status"
    echo "gui: the virtual X server (attempt $attempt) did not answer; starting another" >&2
  done
  exit 1
}

# gui_start OUT_FILE ERR_FILE PROGRAM [ARGS...]: starts PROGRAM in the background; sets GUI_PID.
gui_start() {
  local out="$1" err="$2"
  shift 2
  "$@" >"$out" 2>"$err" &
  GUI_PID=$!
}

# gui_alive: whether the started program still runs.
gui_alive() { kill -0 "$GUI_PID" 2>/dev/null; }

# gui_wait_window [NAME_REGEX]: waits for the program's visible window; sets GUI_WID.
gui_wait_window() {
  local name="${1:-.}" deadline=$((SECONDS + GUI_TIMEOUT)) found
  while ((SECONDS < deadline)); do
    gui_alive || gui_fail "the program ended before its window appeared" || return 1
    found="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1)"
    if [[ -n "$found" ]]; then
      GUI_WID="$found"
      return 0
    fi
    sleep 0.2
  done
  gui_fail "no window named '$name' within ${GUI_TIMEOUT}s"
}

# gui_wait_line FILE REGEX: waits until a line of FILE matches REGEX (e.g. the program's "ready").
gui_wait_line() {
  local file="$1" regex="$2" deadline=$((SECONDS + GUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    grep -Eq -- "$regex" "$file" 2>/dev/null && return 0
    gui_alive || gui_fail "the program ended before writing '$regex'" || return 1
    sleep 0.2
  done
  gui_fail "no line '$regex' in $file within ${GUI_TIMEOUT}s"
}

# gui_focus: gives the window the keyboard focus (retrying while it is being remapped).
gui_focus() {
  local deadline=$((SECONDS + GUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    xdotool windowfocus "$GUI_WID" 2>/dev/null && return 0
    sleep 0.2
  done
  gui_fail "cannot focus window $GUI_WID"
}

# gui_key KEY...: presses and releases each key (xdotool names: f, shift+f, Escape, Left, 1).
gui_key() {
  gui_focus || return 1
  xdotool key --delay 50 "$@"
}

# gui_geometry: prints the window's size as WIDTHxHEIGHT.
gui_geometry() {
  local WIDTH="" HEIGHT="" line
  while IFS= read -r line; do
    case "$line" in
      WIDTH=* | HEIGHT=*) eval "$line" ;;
    esac
  done < <(xdotool getwindowgeometry --shell "$GUI_WID" 2>/dev/null)
  echo "${WIDTH}x${HEIGHT}"
}

# gui_wait_geometry WIDTHxHEIGHT: waits until the window has that size.
gui_wait_geometry() {
  local want="$1" deadline=$((SECONDS + GUI_TIMEOUT)) got=""
  while ((SECONDS < deadline)); do
    got="$(gui_geometry)"
    [[ "$got" == "$want" ]] && return 0
    sleep 0.2
  done
  gui_fail "window is $got, not $want, after ${GUI_TIMEOUT}s"
}

# gui_capture FILE.png: captures the window's contents.
gui_capture() { import -window "$GUI_WID" "png:$1"; }

# gui_size FILE.png: prints "WIDTH HEIGHT".
gui_size() { identify -format '%w %h' "$1"; }

# gui_raw FILE.png FILE.rgb: writes the pixels as packed 8-bit RGB, rows top first.
gui_raw() { convert "$1" -depth 8 "rgb:$2"; }

# gui_pixel FILE.png X Y: prints "R G B" of one pixel.
gui_pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}

# gui_close X11_CLOSE_TOOL: asks the window to close, as a window manager's close button does.
gui_close() { "$1" "$GUI_WID"; }

# gui_wait_exit: waits for the program to end and returns its exit status (124 after a timeout,
# when the program is killed).
gui_wait_exit() {
  local deadline=$((SECONDS + GUI_TIMEOUT))
  while gui_alive && ((SECONDS < deadline)); do sleep 0.2; done
  if gui_alive; then
    kill "$GUI_PID" 2>/dev/null
    wait "$GUI_PID" 2>/dev/null
    gui_fail "the program did not end within ${GUI_TIMEOUT}s"
    return 124
  fi
  wait "$GUI_PID"
}

gui_main() {
  local title="." ready="" keys="" out="" pixels=()
  while (($# > 0)); do
    case "$1" in
      --title) title="$2"; shift 2 ;;
      --ready) ready="$2"; shift 2 ;;
      --keys) keys="$2"; shift 2 ;;
      --pixel) pixels+=("$2"); shift 2 ;;
      --out) out="$2"; shift 2 ;;
      --) shift; break ;;
      *) gui_fail "unknown argument $1"; return 2 ;;
    esac
  done
  if [[ -z "$out" || $# -eq 0 ]]; then
    echo "usage: screenshot.sh [--title REGEX] [--ready REGEX] [--keys \"KEY ...\"] [--pixel X,Y]... --out FILE.png -- PROGRAM [ARGS]" >&2
    return 2
  fi
  local logs
  logs="$(mktemp -d)"
  gui_start "$logs/out" "$logs/err" "$@"
  gui_wait_window "$title" || { cat "$logs/err" >&2; return 1; }
  if [[ -n "$ready" ]]; then
    gui_wait_line "$logs/out" "$ready" || { cat "$logs/err" >&2; return 1; }
  else
    sleep 1  # a manual screenshot: give the first frames time to land
  fi
  if [[ -n "$keys" ]]; then
    # shellcheck disable=SC2086
    gui_key $keys || return 1
    sleep 1
  fi
  gui_capture "$out" || return 1
  local p
  for p in "${pixels[@]}"; do
    echo "$p: $(gui_pixel "$out" "${p%,*}" "${p#*,}")"
  done
  gui_key Escape
  gui_wait_exit
  local status=$?
  cat "$logs/err" >&2
  rm -rf "$logs"
  return "$status"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -uo pipefail
  gui_own_display "$0" "$@"
  gui_main "$@"
  exit $?
fi
