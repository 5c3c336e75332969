#!/usr/bin/env bash
# Helpers of fault_matrix.sh that tests/toolkit/screenshot.sh does not have: broken stores,
# comparing the pictures' regions of two captures, waiting for a picture to move, waiting for an
# exit by the millisecond.
# Sourced; uses GUI_PID, GUI_TIMEOUT and gui_* from screenshot.sh.

trim() {
  local s="$1"
  s="${s#"${s%%[![:space:]]*}"}"
  echo "${s%"${s##*[![:space:]]}"}"
}

# expand_faults TEXT: KIND@A..B becomes KIND@A,KIND@A+1,...,KIND@B.
expand_faults() {
  local text="$1" kind first last n list
  while [[ "$text" =~ ([a-z]+)@([0-9]+)\.\.([0-9]+) ]]; do
    kind="${BASH_REMATCH[1]}" first="${BASH_REMATCH[2]}" last="${BASH_REMATCH[3]}" list=""
    for ((n = first; n <= last; ++n)); do list+="${list:+,}$kind@$n"; done
    text="${text/"${BASH_REMATCH[0]}"/$list}"
  done
  echo "$text"
}

# write_store KIND FILE CORE: the configuration store of a row (none: no file).
write_store() {
  local kind="$1" file="$2" core="$3"
  local header=$'Windows Registry Editor Version 5.00\n\n'
  local key='[HKEY_LOCAL_MACHINE\Software\CameraRuntime\Dispatch]'
  rm -f "$file"
  case "$kind" in
    none) ;;
    malformed) printf '%s%s\n"Core"="%s\n' "$header" "${key%]}" "$core" >"$file" ;;
    # An expandable string ("/x"): a value of another type than a plain string.
    other-type) printf '%s%s\n"Core"=hex(2):2f,00,78,00,00,00\n' "$header" "$key" >"$file" ;;
    too-long) printf '%s%s\n"Core"="/%s"\n' "$header" "$key" "$(printf 'x%.0s' {1..255})" >"$file" ;;
    # Special files and sizes that must be refused without waiting or reading them whole.
    fifo) mkfifo "$file" ;;
    dev-zero) ln -s /dev/zero "$file" ;;
    too-big) { printf '%s%s\n"Core"="%s"\n' "$header" "$key" "$core" && head -c 2M /dev/zero | tr '\0' '\n'; } >"$file" ;;
    # As a registry editor exports: UTF-16LE with its byte-order mark and CRLF lines.
    utf16) printf '%s%s\n"Core"="%s"\n' "$header" "$key" "$core" | sed 's/$/\r/' |
      iconv -f UTF-8 -t UTF-16 >"$file" ;;
    # hex(1) UTF-16LE bytes of the Core value, a NUL, then more: only the part before would load.
    core-nul)
      printf '%s%s\n"Core"=hex(1):%s00,00,78,00,00,00\n' "$header" "$key" \
        "$(printf '%s' "$core" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/ \([0-9a-f][0-9a-f]\)/\1,00,/g')" >"$file" ;;
    *) printf '%s%s\n"Core"="%s"\n' "$header" "$key" "$core" >"$file" ;;
  esac
}

# The viewer's pictures in a capture: grey at (0, 0), colour at (320, 0), both 320 x 240.
region_geometry() {
  case "$1" in
    grey) echo 320x240+0+0 ;;
    colour) echo 320x240+320+0 ;;
    both) echo 640x240+0+0 ;;
    *) return 1 ;;
  esac
}

# region_equal A.png B.png REGION: 0 when the region is pixel for pixel the same, 1 when it
# differs, 2 when the captures cannot be compared.
region_equal() {
  local geometry
  geometry="$(region_geometry "$3")" || return 2
  compare -metric AE "$1[$geometry]" "$2[$geometry]" null: 2>/dev/null
}

# region_black A.png REGION: every pixel of the region is black.
region_black() {
  local geometry maximum
  geometry="$(region_geometry "$2")" || return 2
  maximum="$(convert "$1[$geometry]" -format '%[fx:maxima]' info:)" || return 2
  [[ "$maximum" == 0 ]]
}

# wait_lines FILE N: until FILE has N lines or more.
wait_lines() {
  local file="$1" want="$2" deadline=$((SECONDS + GUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    (($(wc -l <"$file") >= want)) && return 0
    gui_alive || return 1
    sleep 0.1
  done
  return 1
}

# picture_moves WORK_DIR REGION A B: captures the window until two captures in a row differ in
# REGION, kept as WORK_DIR/A.png and WORK_DIR/B.png; fails after GUI_TIMEOUT seconds.
picture_moves() {
  local work="$1" region="$2"
  local a="$work/$3.png" b="$work/$4.png" deadline=$((SECONDS + GUI_TIMEOUT))
  gui_capture "$a" || return 1
  while ((SECONDS < deadline)); do
    sleep 0.2
    gui_capture "$b" || return 1
    region_equal "$a" "$b" "$region"
    (($? == 1)) && return 0
    mv "$b" "$a"
  done
  return 1
}

# screen_shows SCREEN_CHECK WORK_DIR MODE: captures the window until app_screen_check passes.
screen_shows() {
  local check="$1" work="$2" mode="$3" deadline=$((SECONDS + GUI_TIMEOUT)) w h
  local shot="$work/screen-$mode"
  while ((SECONDS < deadline)); do
    if gui_capture "$shot.png" && read -r w h <<<"$(gui_size "$shot.png")" &&
      gui_raw "$shot.png" "$shot.rgb" && "$check" "$shot.rgb" "$w" "$h" "$mode" 2>"$shot.check"; then
      return 0
    fi
    sleep 0.5
  done
  cat "$shot.check" >&2
  return 1
}

# wait_exit_ms START_NS LIMIT_MS: waits for the program to end, polling every 10 ms; sets
# WAITED_MS to the time from START_NS (date +%s%N) to the exit seen, and returns the exit status
# (124 when it is still running after LIMIT_MS: it is killed).
wait_exit_ms() {
  local start="$1" limit="$2"
  while gui_alive; do
    WAITED_MS=$((($(date +%s%N) - start) / 1000000))
    if ((WAITED_MS > limit)); then
      kill "$GUI_PID" 2>/dev/null
      wait "$GUI_PID" 2>/dev/null
      return 124
    fi
    sleep 0.01
  done
  WAITED_MS=$((($(date +%s%N) - start) / 1000000))
  wait "$GUI_PID"
}

# prepare_target KIND WORK_DIR RECORDING_FIXTURE: makes the target of a recording or playback
# row (see target:KIND in fault_matrix.sh) and prints its path.
prepare_target() {
  local kind="$1" work="$2" fixture="$3" target="$2/target" frame
  case "$kind" in
    new) ;;
    empty) mkdir "$target" ;;
    recording) "$fixture" write "$target" 2>/dev/null || return 1 ;;
    not-empty) mkdir "$target" && echo "notes" >"$target/notes.txt" ;;
    file) echo "not a folder" >"$target" ;;
    under-file)
      echo "not a folder" >"$work/file"
      target="$work/file/sub"
      ;;
    # No folder can be made at the top of sysfs, not even by root.
    unwritable) target="/sys/depthscope-fault-matrix" ;;
    no-lists) mkdir "$target" && echo "notes" >"$target/notes.txt" ;;
    no-frame)
      "$fixture" write "$target" 2>/dev/null || return 1
      for frame in "$target"/depth/*.png "$target"/rgb/*.png; do truncate -s 300 "$frame"; done
      ;;
    hour-gap | huge-gap)
      "$fixture" write "$target" 2>/dev/null || return 1
      delay_later_frames "$target" "$([[ "$kind" == hour-gap ]] && echo 3600 || echo 1e12)" ||
        return 1
      ;;
    # Hostile recordings: a small recording with one thing in it made hostile. "First" is the
    # first depth frame in time (the one set-up reads first).
    fifo-frame | truncated-frame | huge-header-frame | fifo-metadata | zero-metadata | \
      fifo-list | huge-list | leaving-names | control-names | bom-lists | many-missing)
      "$fixture" write "$target" 2>/dev/null || return 1
      frame="$(find "$target/depth" -name '*.png' | sort | head -n 1)"
      case "$kind" in
        fifo-frame) rm "$frame" && mkfifo "$frame" ;;
        truncated-frame) truncate -s 300 "$frame" ;;
        huge-header-frame) "$fixture" huge-header "$frame" || return 1 ;;
        fifo-metadata) rm "$target/depthscope.txt" && mkfifo "$target/depthscope.txt" ;;
        zero-metadata) rm "$target/depthscope.txt" && ln -s /dev/zero "$target/depthscope.txt" ;;
        fifo-list) rm "$target/rgb.txt" && mkfifo "$target/rgb.txt" ;;
        huge-list) truncate -s 65M "$target/depth.txt" ;;
        # A frame outside the folder that the names lead to: it must not be played.
        leaving-names)
          mkdir -p "$work/victim" && cp "$frame" "$work/victim/secret.png"
          printf '1.0 ../victim/secret.png\n2.0 %s\n' "$work/victim/secret.png" >>"$target/depth.txt"
          ;;
        control-names) printf '1.0 depth/\033[2Jpwned\007.png\n' >>"$target/depth.txt" ;;
        bom-lists)
          for list in "$target/depth.txt" "$target/rgb.txt"; do
            { printf '\357\273\277'; grep -v '^#' "$list"; } >"$list.new" && mv "$list.new" "$list"
          done
          ;;
        many-missing)
          for ((n = 0; n < 1000; ++n)); do echo "$n.0 depth/missing-$n.png"; done >>"$target/depth.txt"
          ;;
      esac
      ;;
    # Links the recorder must not follow; the files they lead to are the victim's.
    link-to-empty)
      mkdir -p "$work/victim" && ln -s "$work/victim" "$target"
      ;;
    list-link)
      mkdir -p "$work/victim" "$target" && echo "keep me" >"$work/victim/notes.txt"
      ln -s "$work/victim/notes.txt" "$target/depth.txt"
      ;;
    # OpenNI2's header cut short after its first bytes.
    oni-cut-short) printf 'NI10\001\000\001\000' >"$target" ;;
    # Another recorder's file: a ROS bag's header.
    other-recording) printf '#ROSBAG V2.0\nE\000\000\000' >"$target" ;;
    *) return 1 ;;
  esac
  echo "$target"
}

# delay_later_frames RECORDING SECONDS: in both lists, every frame after the first is stamped
# SECONDS later (the files keep their names), so that the recording pauses that long.
delay_later_frames() {
  local list
  for list in "$1/rgb.txt" "$1/depth.txt"; do
    awk -v gap="$2" '/^#/ { print; next }
      { n++; printf "%.6f %s\n", $1 + (n > 1 ? gap : 0), $2 }' "$list" >"$list.new" &&
      mv "$list.new" "$list" || return 1
  done
}

# snapshot PATH: every name under PATH with its type, size, time and mode, and every file's
# checksum: what "untouched" compares.
snapshot() {
  find "$1" -printf '%p %y %s %T@ %m\n' 2>&1 | sort
  find "$1" -type f -exec md5sum {} + 2>&1 | sort
}

# check_recording RECORDING_FIXTURE TARGET ERR_FILE STOPPED: the recording's lists name exactly
# its whole PNGs, and the "depthscope:" lines of ERR_FILE are the summary with the listed
# counts; after the stop line with the same counts when STOPPED is 1, else with frames of both
# streams.
check_recording() {
  local fixture="$1" target="$2" err="$3" stopped="$4" counts depth colour summary
  counts="$("$fixture" check "$target")" || return 1
  read -r _ depth _ colour <<<"$counts"
  echo "recording: $depth depth and $colour colour frames listed"
  mapfile -t lines < <(grep '^depthscope:' "$err")
  summary="depthscope: recorded into $target: depth $depth written, "
  if ((stopped)); then
    ((${#lines[@]} == 2)) || { echo "want the stop line and the summary" >&2; return 1; }
    [[ "${lines[0]}" == "depthscope: "*"; recording stopped, $depth depth and $colour colour frames kept" ]] ||
      { echo "the stop line does not give the listed counts" >&2; return 1; }
    [[ "${lines[1]}" == "$summary"*" dropped; colour $colour written, "*" dropped (stopped by the failure above)" ]] ||
      { echo "the summary does not give the listed counts" >&2; return 1; }
  else
    ((depth > 0 && colour > 0)) || { echo "a stream without frames" >&2; return 1; }
    ((${#lines[@]} == 1)) || { echo "want the summary alone" >&2; return 1; }
    [[ "${lines[0]}" == "$summary"*" dropped; colour $colour written, "*" dropped" ]] ||
      { echo "the summary does not give the listed counts" >&2; return 1; }
  fi
}
