#!/usr/bin/env bash
# End-to-end checks of the control panel (--panel) under a virtual X server (its own, started
# here, unless DISPLAY is set), through the panel's state lines (DEPTHSCOPE_PANEL_STATE) and
# screenshots:
#   viewer_panel_test.sh open|record|pause|rewind|controls VIEWER SCREEN_CHECK LIBVCAM RGBD_SEQUENCE
#     WORK_DIR MAKE_KINECT_DUMP X11_FRAMES
# open: --panel opens with the pictures exactly the viewer's; the readout over the depth
#   picture, over the colour picture and over a mirrored picture; keys typed into the folder
#   field stay there; Escape ends with status 0.
# record: a click on Record starts a recording and a second click stops it; it plays back with
#   --play; a click on Snapshot writes a one-frame recording (16-bit depth, 8-bit colour PNG);
#   --panel --record records as without the panel.
# pause: playing back, a click on Pause holds the frame (position and picture unchanged), Step
#   moves one frame on, the slider moves the position, the pace switches off.
# rewind: after the last frame of the shared sequence, and of a Kinect dump made from it, the
#   slider moved to the start plays the frames again to the end.
# controls: the camera controls vcam offers appear (checkboxes and sliders, with the value --set
#   gave); a click on the projector's checkbox turns it off, and depth loses its readings.
# The buttons are clicked where the panel's fixed layout puts them (800 x 600, ImGui's font).
# Where a step needs the viewer to have run on (seen the pointer, taken keys, stayed paused),
# the script waits for the window to be drawn again (X11_FRAMES counts the draws), not a time.
set -uo pipefail

# shellcheck source=../toolkit/screenshot.sh
source "$(dirname "$0")/../toolkit/screenshot.sh"
gui_own_display "$0" "$@"
# shellcheck source=../support/gui_frames.sh
source "$(dirname "$0")/../support/gui_frames.sh"

scenario="$1" viewer="$2" check="$3" libvcam="$4" sequence="$5" work="$6" make_dump="$7"
frames_tool="$8"
# The shared sequences may be elsewhere (a worktree): DEPTHSCOPE_RGBD_DATA says where.
[[ -n "${DEPTHSCOPE_RGBD_DATA:-}" ]] && sequence="$DEPTHSCOPE_RGBD_DATA/$(basename "$sequence")"

rm -rf "$work"
mkdir -p "$work"
out="$work/out.txt"
err="$work/err.txt"
state="$work/state.txt"

fail() {
  echo "FAIL: $*" >&2
  echo "--- panel state (last lines)" >&2
  tail -n 5 "$state" >&2
  echo "--- viewer stderr" >&2
  cat "$err" >&2
  gui_alive && kill "$GUI_PID"
  exit 1
}

export VCAM_SCENE=static
unset VCAM_FAULTS VCAM_DEVICES VCAM_TRACE VCAM_FPS
store="$work/registry.reg"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"Core"="%s"\n' \
  "$libvcam" >"$store"
export DEPTHSCOPE_REGISTRY="$store"
export DEPTHSCOPE_PANEL_STATE="$state"

# Where the panel's controls are.
FOLDER_FIELD="115 414"
RECORD_BUTTON="260 414"
SNAPSHOT_BUTTON="38 438"
PAUSE_BUTTON="29 464"
STEP_BUTTON="76 464"
PACE_CHECKBOX="112 464"
POSITION_SLIDER_MIDDLE="188 488"
POSITION_SLIDER_START="10 488"
PROJECTOR_CHECKBOX="297 530"

# point X Y: moves the pointer over the window's pixel (X, Y).
point() { xdotool mousemove --window "$GUI_WID" "$1" "$2"; }
# click X Y: moves there, lets the panel see the pointer (it draws a few times with the pointer
# over the control, so that the control is hovered), then clicks.
click() {
  point "$1" "$2" || return 1
  gui_wait_frames "$frames_tool" 3 || return 1
  xdotool click 1
}
# drawn N: until the viewer has drawn N more times; fails the test when it stopped drawing.
drawn() {
  gui_wait_frames "$frames_tool" "$1" && return 0
  gui_alive || fail "the viewer ended while $1 more draws were awaited"
  fail "the viewer did not draw $1 more times in ${GUI_TIMEOUT}s"
}
# last_state: the panel's latest state line.
last_state() { tail -n 1 "$state" 2>/dev/null; }

# wait_last_state REGEX: until the panel's latest state line matches.
wait_last_state() {
  local deadline=$((SECONDS + GUI_TIMEOUT))
  until [[ "$(last_state)" =~ $1 ]]; do
    gui_alive || fail "the viewer ended before a state line '$1'"
    ((SECONDS < deadline)) || fail "the latest state line is not '$1' after ${GUI_TIMEOUT}s"
    sleep 0.2
  done
}
# wait_lines FILE N: until FILE has N lines or more.
wait_lines() {
  local deadline=$((SECONDS + GUI_TIMEOUT))
  until (($(wc -l <"$1") >= $2)); do
    gui_alive || fail "the viewer ended with $(wc -l <"$1") console lines, before $2"
    ((SECONDS < deadline)) || fail "$(wc -l <"$1") console lines after ${GUI_TIMEOUT}s, want $2"
    sleep 0.2
  done
}

# Plain grey background, pictures exactly the viewer's (the panel covers the rest).
check_pictures() {
  local name="$1" mode="$2" deadline=$((SECONDS + GUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    if gui_capture "$work/$name.png" && gui_raw "$work/$name.png" "$work/$name.rgb" &&
      "$check" "$work/$name.rgb" 800 600 "$mode" panel 2>"$work/$name.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$work/$name.check" >&2
  fail "$name: the pictures are not the viewer's '$mode' pictures ($work/$name.png)"
}

expect_exit_clean() {
  gui_wait_exit
  local status=$?
  [[ $status -eq 0 ]] || fail "exit status $status, want 0"
}

# count_entries FOLDER LIST: the frames a list names (comment lines start with #).
count_entries() { grep -cv '^#' "$1/$2" 2>/dev/null || true; }

cd "$work" || exit 1
case "$scenario" in
  open)
    sample="$("$check" --sample)" || fail "no expected sample"
    gui_start "$out" "$err" "$viewer" --panel
    gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window"
    [[ "$(gui_geometry)" == "800x600" ]] || fail "window is $(gui_geometry), want 800x600"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    check_pictures window none
    # The console's sample is row 120, column 120: the readout there must say the same.
    point 120 120 || fail "cannot move the pointer"
    gui_wait_line "$state" "^readout=depth x=120 y=120 raw=$sample " || fail "no readout over depth"
    point 440 120 || fail "cannot move the pointer"
    gui_wait_line "$state" "^readout=colour x=120 y=120 raw=$sample " ||
      fail "no readout over the colour picture"
    point 100 400 || fail "cannot move the pointer"
    gui_wait_line "$state" "^readout=none " || fail "the readout stays below the pictures"
    gui_key h || fail "cannot send h"
    check_pictures mirrored h
    point 199 120 || fail "cannot move the pointer"
    gui_wait_line "$state" "^readout=depth x=120 y=120 raw=$sample " ||
      fail "the mirrored picture's readout is not the sample it shows"
    # While the folder field has the keyboard, keys are typed into it: neither mirroring, nor
    # full screen, nor Escape (which leaves the field) reach the viewer.
    click $FOLDER_FIELD || fail "cannot click"
    drawn 3  # the field has taken the keyboard
    gui_key f v Escape || fail "cannot send keys"
    # Had the keys reached the viewer, they would have acted within 30 draws.
    gui_wait_frames "$frames_tool" 30 || ! gui_alive || fail "the viewer stopped drawing after the keys"
    gui_alive || fail "Escape in the folder field ended the viewer"
    [[ "$(gui_geometry)" == "800x600" ]] || fail "f in the folder field went full screen"
    check_pictures typed h
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    bad="$(grep -cvx -- "$sample" "$out")"
    [[ "$bad" == 0 ]] || fail "$bad console lines are not '$sample'"
    ;;
  record)
    gui_start "$out" "$err" "$viewer" --panel
    gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window"
    gui_wait_line "$out" '^[0-9]+$' || fail "no depth frame"
    click $RECORD_BUTTON || fail "cannot click"
    gui_wait_line "$state" ' recording=on written=([5-9]|[0-9]{2,})/([5-9]|[0-9]{2,})' ||
      fail "Record did not start a recording that writes frames"
    click $RECORD_BUTTON || fail "cannot click"
    gui_wait_line "$state" ' recording=off written=[1-9]' || fail "Stop did not stop the recording"
    click $SNAPSHOT_BUTTON || fail "cannot click"
    deadline=$((SECONDS + GUI_TIMEOUT))
    until compgen -G "$work/depthscope-snapshot-*/rgb.txt" >/dev/null; do
      ((SECONDS < deadline)) || fail "no snapshot written after ${GUI_TIMEOUT}s"
      drawn 1
    done
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean

    recorded=("$work"/depthscope-2*)
    [[ ${#recorded[@]} == 1 && -d "${recorded[0]}" ]] || fail "no recording folder: ${recorded[*]}"
    frames="$(count_entries "${recorded[0]}" depth.txt)"
    ((frames >= 5)) || fail "the recording lists $frames depth frames"
    ((frames == $(find "${recorded[0]}/depth" -name '*.png' | wc -l))) ||
      fail "the depth list and the depth folder disagree"
    snapshot=("$work"/depthscope-snapshot-*)
    [[ ${#snapshot[@]} == 1 ]] || fail "no snapshot folder: ${snapshot[*]}"
    [[ "$(count_entries "${snapshot[0]}" depth.txt)" == 1 &&
      "$(count_entries "${snapshot[0]}" rgb.txt)" == 1 ]] || fail "the snapshot is not one frame"
    [[ "$(identify -format '%z' "${snapshot[0]}"/depth/*.png)" == 16 ]] ||
      fail "the snapshot's depth is not a 16-bit PNG"
    [[ "$(identify -format '%z' "${snapshot[0]}"/rgb/*.png)" == 8 ]] ||
      fail "the snapshot's colour is not an 8-bit PNG"
    # Beside them, the depth frame's points, coloured: vcam's depth is registered to colour.
    head -n 10 "${snapshot[0]}/cloud.ply" | grep -qx 'format binary_little_endian 1.0' ||
      fail "the snapshot has no binary PLY cloud.ply"
    head -n 10 "${snapshot[0]}/cloud.ply" | grep -qx 'property uchar red' ||
      fail "the snapshot's cloud.ply has no colours"

    # The recording plays back: one console line per frame, the static scene's sample.
    sample="$("$check" --sample)" || fail "no expected sample"
    unset DEPTHSCOPE_PANEL_STATE
    # The window stays after the last frame, until Escape.
    err="$work/play_err.txt"
    gui_start "$work/play.txt" "$err" "$viewer" --play "${recorded[0]}"
    gui_wait_window '^depthscope' || fail "--play of the recording opens no window"
    wait_lines "$work/play.txt" "$frames"
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    lines="$(wc -l <"$work/play.txt")"
    ((lines == frames)) || fail "--play printed $lines lines for $frames frames"
    bad="$(grep -cvx -- "$sample" "$work/play.txt")"
    [[ "$bad" == 0 ]] || fail "$bad played-back lines are not the recorded sample '$sample'"

    # --panel before --record: the command line records, the panel offers no second recording.
    err="$work/cli_err.txt"
    gui_start "$work/cli.txt" "$err" "$viewer" --panel --record "$work/cli"
    gui_wait_window '^depthscope' || fail "--panel --record opens no window"
    gui_wait_line "$work/cli.txt" '^[0-9]+$' || fail "--panel --record shows no frames"
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    grep -q '^depthscope: recorded into .*cli: depth [1-9][0-9]* written' "$err" ||
      fail "--panel --record wrote no summary of frames written"
    (($(count_entries "$work/cli" depth.txt) >= 1)) || fail "--panel --record recorded nothing"
    ;;
  pause)
    # A long recording from a few frames of the shared sequence, so that the pause lands
    # before its end even on a loaded machine: 900 frames, 30 a second (30 s), cycling through
    # four frames.
    # Without the shared sequence (outside CI) there is nothing to play: skipped (status 4).
    if [[ ! -f "$sequence/depth.txt" && "${CI:-}" != true ]]; then
      echo "SKIP: no shared sequence at $sequence (set DEPTHSCOPE_RGBD_DATA)"
      exit 4
    fi
    long="$work/long"
    mkdir -p "$long/depth" "$long/rgb"
    mapfile -t depthFrames < <(grep -v '^#' "$sequence/depth.txt" | head -n 4 | cut -d' ' -f2)
    mapfile -t rgbFrames < <(grep -v '^#' "$sequence/rgb.txt" | head -n 4 | cut -d' ' -f2)
    ((${#depthFrames[@]} == 4 && ${#rgbFrames[@]} == 4)) || fail "no frames in $sequence"
    for i in 0 1 2 3; do
      cp "$sequence/${depthFrames[i]}" "$long/depth/$i.png"
      cp "$sequence/${rgbFrames[i]}" "$long/rgb/$i.png"
    done
    {
      echo "# depth maps"
      for ((i = 0; i < 900; i++)); do printf '%d.%06d depth/%d.png\n' $((1000 + i / 30)) $(((i % 30) * 33333)) $((i % 4)); done
    } >"$long/depth.txt"
    {
      echo "# color images"
      for ((i = 0; i < 900; i++)); do printf '%d.%06d rgb/%d.png\n' $((1000 + i / 30)) $(((i % 30) * 33333 + 10)) $((i % 4)); done
    } >"$long/rgb.txt"

    gui_start "$out" "$err" "$viewer" --play "$long" --panel
    gui_wait_window '^depthscope' || fail "no window"
    gui_wait_line "$state" ' playback=running pace=realtime position=([2-9]|[0-9]{2,})$' || fail "not playing"
    click $PAUSE_BUTTON || fail "cannot click"
    gui_wait_line "$state" ' playback=paused ' || fail "Pause did not pause"
    drawn 15  # a frame read before the pause has landed
    held="$(last_state)"
    gui_capture "$work/held1.png" || fail "no capture"
    drawn 45
    gui_capture "$work/held2.png" || fail "no capture"
    [[ "$(last_state)" == "$held" ]] || fail "the position moved while paused: $held, then $(last_state)"
    [[ "$(compare -metric AE -crop 640x240+0+0 "$work/held1.png" "$work/held2.png" null: 2>&1)" == 0 ]] ||
      fail "the pictures changed while paused"
    position="${held##*position=}"
    click $STEP_BUTTON || fail "cannot click"
    gui_wait_line "$state" " playback=paused pace=realtime position=$((position + 1))\$" ||
      fail "Step did not move one frame on from $position"
    # The slider's middle is about frame 450 of 900; real-time pace switches off.
    click $POSITION_SLIDER_MIDDLE || fail "cannot click"
    gui_wait_line "$state" ' playback=paused pace=realtime position=[3-5][0-9][0-9]$' ||
      fail "the position slider did not move to the middle"
    click $PACE_CHECKBOX || fail "cannot click"
    gui_wait_line "$state" ' pace=unpaced ' || fail "the pace did not switch off"
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    ;;
  rewind)
    if [[ ! -f "$sequence/depth.txt" && "${CI:-}" != true ]]; then
      echo "SKIP: no shared sequence at $sequence (set DEPTHSCOPE_RGBD_DATA)"
      exit 4
    fi
    "$make_dump" "$sequence" "$work/dump" "$work/dump_samples.txt" || fail "cannot write the dump"
    # Rows: the recording, its depth frames. A dump folder had no slider; after the end, the
    # slider moved the position but no frame came again.
    while read -r name target frames; do
      out="$work/$name.txt" err="$work/${name}_err.txt"
      gui_start "$out" "$err" "$viewer" --play "$target" --panel
      gui_wait_window '^depthscope' || fail "$name: no window"
      wait_lines "$out" "$frames"
      wait_last_state " playback=running pace=realtime position=$frames\$"
      drawn 30  # the viewer runs on after the last frame without printing another
      (($(wc -l <"$out") == frames)) || fail "$name: $(wc -l <"$out") console lines for $frames frames"
      click $POSITION_SLIDER_START || fail "cannot click"
      # Played again from the start (or a frame after it) to the end.
      wait_lines "$out" $((2 * frames - 1))
      wait_last_state " playback=running pace=realtime position=$frames\$"
      [[ "$(tail -n 1 "$out")" == "$(sed -n "${frames}p" "$out")" ]] ||
        fail "$name: the replay did not end with the last frame"
      gui_key Escape || fail "cannot send Escape"
      expect_exit_clean
    done <<ROWS
folder $sequence $(count_entries "$sequence" depth.txt)
dump $work/dump $(grep -c '^d-' "$work/dump/INDEX.txt")
ROWS
    ;;
  controls)
    gui_start "$out" "$err" "$viewer" --panel --set exposure=66
    gui_wait_window '^depthscope: depthscope virtual camera$' || fail "no window"
    gui_wait_line "$out" '^3500$' || fail "no depth frame with the projector on"
    gui_wait_line "$state" \
      ' controls=auto_exposure:0,exposure:66,gain:0,auto_white_balance:1,projector:1,tilt:0,led:1( shown=[0-9-]+ devices=.*)?$' ||
      fail "the panel does not offer the device's controls with the value --set gave"
    gui_capture "$work/on.png" || fail "cannot capture"
    read -r -a ticked <<<"$(gui_pixel "$work/on.png" $PROJECTOR_CHECKBOX)"
    ((ticked[0] + ticked[1] + ticked[2] > 300)) ||
      fail "no ticked checkbox where the projector's is drawn: ${ticked[*]} ($work/on.png)"
    click $PROJECTOR_CHECKBOX || fail "cannot click"
    gui_wait_line "$state" ',projector:0,' || fail "the checkbox did not turn the projector off"
    gui_wait_line "$out" '^0$' || fail "depth keeps its readings with the projector off"
    drawn 3
    gui_capture "$work/off.png" || fail "cannot capture"
    read -r -a cleared <<<"$(gui_pixel "$work/off.png" $PROJECTOR_CHECKBOX)"
    ((cleared[0] + cleared[1] + cleared[2] < 300)) ||
      fail "the projector's checkbox still ticked: ${cleared[*]} ($work/off.png)"
    gui_key Escape || fail "cannot send Escape"
    expect_exit_clean
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "PASS: $scenario"
