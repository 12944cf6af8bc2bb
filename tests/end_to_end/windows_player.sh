#!/usr/bin/env bash
# Runs Windows program files under wine on Xvfb and drives them with xdotool as a user would:
# the start-up error, a refused stream, where an appended stream is found, playback pixel for
# pixel, Escape, Step in both playing orders, Play, a drag of every border and corner (wine
# manages its own windows here, so the sizing correction runs live during each drag), 100 %, and
# JPEG and bitmap series written through the save dialog into folders named in other scripts,
# byte for byte as `tarvomi extract` writes them, and a long animation far beyond the memory its
# decoded frames would take.
# Every check waits for a state (a window, a size, a pixel, an exit), never for a fixed time.
# wine runs in a private folder of the build tree (wine_session.sh).
# Usage: windows_player.sh PATH-TO-TARVOMI PATH-TO-PADDED-WINDOWS-PLAYER WINE-FOLDER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
wine_folder=$(realpath -m "$3")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
source "$here/x11_session.sh"
source "$here/checks.sh"
source "$here/wine_session.sh"
source "$here/long_animation.sh"
cleanup() {
  stop_wine_session
  stop_x11_session
  rm -rf "$work"
}
trap cleanup EXIT
start_x11_session unmanaged || exit 1
cd "$work" || exit 1

start_wine_session "$wine_folder"

width=401  # wider than the play bar
height=120
panel=32
"$tarvomi" demo --size ${width}x${height} --frames 6 --player "$player" -o cycle.exe >/dev/null ||
  fail "tarvomi demo could not make a Windows program file"
"$tarvomi" demo --size ${width}x${height} --frames 3 --ping-pong -o pingpong.kaf >/dev/null
"$tarvomi" demo --size ${width}x${height} --frames 6 -o cycle.kaf >/dev/null
mapfile -t sums < <("$tarvomi" info --frames cycle.exe | sed -n 's/^Frame [0-9]*: //p')
mapfile -t pingpong_sums < <("$tarvomi" info --frames pingpong.kaf | sed -n 's/^Frame [0-9]*: //p')
[[ ${#sums[@]} -eq 6 && ${#pingpong_sums[@]} -eq 3 ]] || fail "tarvomi info listed the wrong frames"

# start_program FILE: runs it under wine in the background; sets pid.
start_program() {
  wine "./$1" >"$1.log" 2>&1 &
  pid=$!
}

# message_text: the text of the last message box the program showed.
message_text() {
  sed -n 's/.*MSGBOX_OnInit L"\(.*\)"\r\{0,1\}$/\1/p' "$1.log" | tail -n 1
}

# expect_load_error FILE: the program shows the start-up error, and exits 0 once it is answered.
expect_load_error() {
  start_program "$1"
  local box=""
  # The loading strip bears the same caption; the box comes once the strip is hidden.
  until_true 30 grep -q MSGBOX_OnInit "$1.log" &&
    box=$(wait_for_window '^Tarvomi$') || { fail "$1: no message box"; kill "$pid"; return; }
  [[ $(message_text "$1") == "ERROR:Cannot execute the animation. The file might be corrupted." ]] ||
    fail "$1: the message box says '$(message_text "$1")'"
  # Answered with Return once the box takes the keyboard focus (it may be mapped before it can).
  until_true 20 bash -c "xdotool windowfocus --sync $box key Return 2>/dev/null; ! kill -0 $pid 2>/dev/null"
  wait_for_exit "$pid" 30
  [[ $exit_status == 1 ]] || fail "$1: exited $exit_status after the load error, expected 1"
}

# The view's place inside the X window, which holds wine's frame and caption as well.
insets() {
  read -r _ _ outer_w outer_h < <(outer_rect "$id")
  inset_x=$(((outer_w - width - 1) / 2))
  inset_y=$((outer_h - inset_x - (height + 1 + panel)))
}

# The parts of the window at 100 % that do not scale with the picture: wine's frame and caption,
# the play bar, the view's last column and row.
fixed_parts() {
  local outer_w outer_h
  read -r _ _ outer_w outer_h < <(outer_rect "$id")
  echo $((outer_w - width)) $((outer_h - height))
}

frame_index() {  # frame_index [SUMS...]: the index of the frame the view shows, or -1
  local sum i list=("${@:-${sums[@]}}")
  sum=$(area_md5 "$id" $width $height $inset_x $((inset_y + panel)))
  for i in "${!list[@]}"; do
    [[ ${list[$i]} == "$sum" ]] && { echo "$i"; return; }
  done
  echo -1
}
shows_a_frame() { [[ $(frame_index "$@") -ge 0 ]]; }
shows_frame() { [[ $(frame_index "${@:2}") == "$1" ]]; }
shows_not() { local now; now=$(frame_index "${@:2}"); [[ $now -ge 0 && $now != "$1" ]]; }

# start_animation FILE: starts it and waits for its window at the size that shows the frame at
# 100 % with the play bar above, showing one of the frames.
start_animation() {
  start_program "$1"
  id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || { fail "$1: no animation window"; return 1; }
  sized() {
    insets
    ((inset_x >= 0 && inset_x <= 12 && inset_y >= inset_x + 10 && inset_y <= inset_x + 40)) &&
      ((outer_w == width + 1 + 2 * inset_x))
  }
  until_true 20 sized || fail "$1: the window is ${outer_w}x$outer_h, not sized to the frame"
  until_true 20 shows_a_frame "${@:2}" || fail "$1: the view shows none of the animation's frames"
}

# click_button LEFT: clicks the speed button whose page position is LEFT (the page lies 2
# pixels inside the panel, the buttons 1 pixel below its top), then moves the pointer away.
click_button() {
  timeout 30 xdotool mousemove --window "$id" $((inset_x + 2 + $1 + 13)) $((inset_y + 2 + 1 + 13)) click 1
  timeout 30 xdotool mousemove 5 5
}
play_left=1
step_left=55
save_left=85
reset_left=142

# close_animation FILE: closes the window with the close button of its title bar (wine draws it
# at the caption's right end), which ends the program.
close_animation() {
  insets
  timeout 30 xdotool mousemove --window "$id" $((outer_w - inset_x - 11)) $(((inset_x + inset_y) / 2)) click 1
  wait_for_exit "$pid" 30
  [[ $exit_status == 0 ]] || fail "$1: exited $exit_status after its window was closed, expected 0"
}

# --- start-up: no stream, a refused stream --------------------------------------------------
cp "$player" bare.exe
expect_load_error bare.exe
head -c $((655360 + 430)) cycle.exe >cut.exe  # the stream ends inside frame 0
expect_load_error cut.exe

# --- where the stream is found: behind players padded from 599,999 to 699,985 bytes ----------
for length in 599999 655360 699985 699986; do
  head -c "$length" "$player" >"window-$length.exe"
  truncate -s "$length" "window-$length.exe"
  cat cycle.kaf >>"window-$length.exe"
  if [[ $length == 699986 ]]; then
    expect_load_error "window-$length.exe"
  else
    start_animation "window-$length.exe" && close_animation "window-$length.exe"
  fi
done

# --- playback ----------------------------------------------------------------------------------
start_animation cycle.exe || exit 1
timeout 30 xdotool mousemove 5 5
timeout 30 xdotool windowfocus --sync "$id" key Escape
until_true 20 shows_a_frame
first=$(frame_index)
for _ in $(seq 5); do
  sleep 0.1
  [[ $(frame_index) == "$first" ]] || { fail "playback went on after Escape"; break; }
done
# Step shows the frames in turn and wraps to frame 0 after the last.
index=$first
for _ in $(seq 6); do
  index=$(((index + 1) % 6))
  click_button $step_left
  until_true 20 shows_frame "$index" || { fail "Step did not show frame $index: $(frame_index)"; break; }
done
click_button $play_left
until_true 20 shows_not "$index" || fail "Play did not move the frames on"

# The pause box keeps only digits, and its arrows (the Up and Down keys) step it by 10: each
# state shows the same pixels as the digits typed directly. The box lies at 169, 4 on the page.
pause_x=$((inset_x + 2 + 169))
pause_y=$((inset_y + 2 + 4))
pause_md5() { area_md5 "$id" 28 15 $((pause_x + 2)) $((pause_y + 3)); }
# pause_end: the caret behind the text, the pointer away from the box. Each click lands 5 pixels
# below or above the one before, so that two soon after each other are never taken as a double
# click (which would select the text instead).
pause_click_y=10
pause_end() {
  pause_click_y=$((25 - pause_click_y))
  timeout 30 xdotool mousemove --window "$id" $((pause_x + 26)) $((pause_y + pause_click_y)) click 1 mousemove 5 5
}
set_pause() {
  pause_end
  timeout 30 xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace
  timeout 30 xdotool type --delay 20 "$1"
  pause_end
}
# changed_from MD5: the box shows other pixels than MD5 (a key's effect has been drawn).
changed_from() { [[ $(pause_md5) != "$1" ]]; }
pause_steady() { local first; first=$(pause_md5); [[ $(pause_md5) == "$first" ]]; }
same_as() { [[ $(pause_md5) == "$1" ]]; }
# pause_settled: two looks a third of a second apart agree (the caret does not blink under the
# wine session), so the keys sent before have all been drawn, not only the first of them.
pause_settled() { local first; first=$(pause_md5); sleep 0.3; [[ $(pause_md5) == "$first" ]]; }
shows_like() {  # shows_like TEXT: the box shows now what typing TEXT shows (left typed)
  local now
  until_true 20 pause_settled || { echo "the pause box was still changing after 20 s" >&2; return 1; }
  now=$(pause_md5)
  set_pause "$1"
  until_true 10 same_as "$now"  # once the typed text is drawn
}
set_pause "2a5"
shows_like "25" || fail "the pause box did not drop the letter of 2a5"
set_pause "100"
before=$(pause_md5)
timeout 30 xdotool key Up
pause_end
until_true 20 changed_from "$before"
shows_like "110" || fail "Up did not step the pause from 100 to 110"
set_pause "100"
before=$(pause_md5)
timeout 30 xdotool key Down Down
pause_end
until_true 20 changed_from "$before"
shows_like "80" || fail "Down twice did not step the pause from 100 to 80"

# Activating the window gives no control the focus: after switching to another window and
# back, digits typed reach the window, not the pause box.
set_pause "100"
xlogo >/dev/null 2>&1 &
other_pid=$!
other=$(wait_for_window '^xlogo$') || fail "no other window to switch to"
if [[ -n ${other:-} ]]; then
  timeout 30 xdotool windowfocus --sync "$other"
  timeout 30 xdotool windowfocus --sync "$id"
  timeout 30 xdotool type --delay 20 "25"
  pause_end
  shows_like "100" || fail "digits typed after the window was activated again reached the pause box"
fi
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null

# Tab moves the focus from the window into the pause box, its text selected: digits typed then
# set the pause.
set_pause "100"
timeout 30 xdotool windowfocus --sync "$id"
timeout 30 xdotool key Escape
until_true 20 pause_steady  # the box drawn without the focus
unfocused=$(pause_md5)
timeout 30 xdotool key Tab
# The box's text is drawn selected once it has the focus: typing waits for that.
until_true 20 changed_from "$unfocused" || fail "Tab did not select the pause box's text"
before=$(pause_md5)
timeout 30 xdotool type --delay 20 "250"
pause_end
until_true 20 changed_from "$before"
shows_like "250" || fail "Tab did not move the focus into the pause box"
set_pause "100"

# Alt+F4 does not close the window, with the focus in the pause box or in the window: the
# window still answers a Step afterwards (clicks come after the keys).
for focus in box window; do
  [[ $focus == window ]] && xdotool windowfocus --sync "$id" key Escape
  before=$(frame_index)
  timeout 30 xdotool key --clearmodifiers alt+F4
  click_button $step_left
  until_true 20 shows_not "$before" || { fail "Alt+F4 with the focus in the $focus closed the player"; break; }
done

# Drags of every border and corner keep the proportions, corrected while they run.
timeout 30 xdotool windowfocus --sync "$id" key Escape
check_border_drags "$id" $width $height $(fixed_parts) 1
# 100 % returns to the frame's own size.
click_button $reset_left
until_true 20 sized || fail "100% left the window at ${outer_w}x$outer_h"
until_true 20 shows_a_frame || fail "after 100% the view shows none of the frames"
# Maximised (a double click on the caption), then 100 %: the window is restored, sized to the
# frame, and takes drags again.
insets
timeout 30 xdotool mousemove --window "$id" $((outer_w / 2)) $(((inset_x + inset_y) / 2)) click --repeat 2 1
maximised() { read -r _ _ outer_w _ < <(outer_rect "$id"); ((outer_w >= 1280)); }
until_true 20 maximised || fail "a double click on the caption did not maximise the window"
click_button $reset_left
until_true 20 sized || fail "100% left the maximised window at ${outer_w}x$outer_h"
check_border_drags "$id" $width $height $(fixed_parts) 1
click_button $reset_left
until_true 20 sized || fail "100% after the drags left the window at ${outer_w}x$outer_h"


# --- the export through the save dialog ---------------------------------------------------------
# export_series FOLDER FORMAT: writes the frames as FOLDER\shot-N.FORMAT through the dialog and
# compares them with what `tarvomi extract` writes.
export_series() {
  local folder=$1 format=$2 dialog n
  mkdir -p "$work/$folder"
  click_button $save_left
  dialog=$(wait_for_window '^Save images\.\.\.$') || { fail "no save dialog"; return; }
  # Keys reach the name box once the dialog has shown its first folder.
  until_true 30 test "$(grep -c 'CALL NOTIFY for -603' cycle.exe.log)" -ge "$((++dialogs))" ||
    fail "the save dialog never showed a folder"
  timeout 30 xdotool windowfocus --sync "$dialog"
  # The name goes in through the clipboard: typed, a character outside the keyboard's map can
  # be lost while the keyboard is remapped for it.
  printf '%s' "Z:${work//\//\\}\\$folder\\shot" | xclip -selection clipboard
  timeout 30 xdotool key ctrl+a ctrl+v
  # The second file type: bitmaps.
  [[ $format == bmp ]] && xdotool key Tab Down
  timeout 30 xdotool key Return
  until_true 60 test -f "$work/$folder/shot-6.$format" || {
    timeout 20 import -window root "$work/../windows-export-failure.png" 2>/dev/null
    fail "$folder: no series written"
    return
  }
  until_true 20 bash -c "! xdotool search --onlyvisible --name '^Save images' >/dev/null"
  "$tarvomi" extract --format "$format" cycle.exe -o "$work/reference-$format" >/dev/null
  for n in 1 2 3 4 5 6; do
    cmp -s "$work/$folder/shot-$n.$format" "$work/reference-$format-$n.$format" ||
      fail "$folder/shot-$n.$format differs from tarvomi extract's"
  done
}
dialogs=0
export_series "日本" jpg
export_series "Ωmega" bmp

# A series that cannot be written (a folder where its first file should be): one message, which
# names the file and the cause, and the series stops; playback goes on.
mkdir -p "$work/blocked/shot-1.jpg"
click_button $save_left
if dialog=$(wait_for_window '^Save images\.\.\.$'); then
  until_true 30 test "$(grep -c 'CALL NOTIFY for -603' cycle.exe.log)" -ge "$((++dialogs))" ||
    fail "the save dialog never showed a folder"
  timeout 30 xdotool windowfocus --sync "$dialog"
  printf '%s' "Z:${work//\//\\}\\blocked\\shot" | xclip -selection clipboard
  timeout 30 xdotool key ctrl+a ctrl+v
  timeout 30 xdotool key Return
  failures() { grep -ac 'MSGBOX_OnInit L"Cannot save the JPEG file' cycle.exe.log; }
  failed() { (($(failures) >= 1)); }
  if until_true 60 failed && box=$(wait_for_window '^Tarvomi$'); then
    [[ $(message_text cycle.exe) == *'blocked\\shot-1.jpg: '?* ]] ||
      fail "the failed export's message says '$(message_text cycle.exe)'"
    until_true 20 bash -c "xdotool windowfocus --sync $box key Return 2>/dev/null;
      ! xdotool search --onlyvisible --name '^Tarvomi\$' >/dev/null" ||
      fail "the failed export's message could not be answered"
    before=$(frame_index)
    click_button $step_left
    until_true 20 shows_not "$before" || fail "after the failed export Step showed no other frame"
    [[ $(failures) == 1 ]] || fail "the failed export showed $(failures) messages, expected 1"
  else
    timeout 20 import -window root "$work/../windows-export-failure.png" 2>/dev/null
    fail "a series that cannot be written showed no message: $(grep -a MSGBOX_OnInit cycle.exe.log | tail -n 2)"
  fi
else
  fail "no save dialog for the series that cannot be written"
fi
close_animation cycle.exe

# --- a bare stream named as the player's argument plays as well --------------------------------
cp "$player" player.exe
wine ./player.exe cycle.kaf >argument.log 2>&1 &
pid=$!
id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || fail "the player showed no window for cycle.kaf"
if [[ -n ${id:-} ]]; then
  until_true 20 sized && until_true 20 shows_a_frame || fail "the player shows none of cycle.kaf's frames"
  close_animation player.exe
fi
# Two files (as when both are dropped on the program): the first plays, and a message says so.
wine ./player.exe cycle.kaf pingpong.kaf >player.exe.log 2>&1 &
pid=$!
if until_true 30 grep -aq 'MSGBOX_OnInit L"2 files were given' player.exe.log &&
   box=$(wait_for_window '^Tarvomi$'); then
  [[ $(message_text player.exe) == *'cycle.kaf' ]] ||
    fail "the message for two files says '$(message_text player.exe)'"
  until_true 20 bash -c "xdotool windowfocus --sync $box key Return 2>/dev/null;
    ! xdotool search --onlyvisible --name '^Tarvomi\$' >/dev/null"
  id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || fail "two files: no animation window"
  until_true 20 shows_a_frame || fail "two files: the first file's frames do not show"
  close_animation player.exe
else
  fail "two files given showed no message: $(tail -n 2 player.exe.log)"
  kill "$pid" 2>/dev/null
fi

# A file that cannot be read: a message box names it and the cause; exit status 1.
# expect_read_error NAME CAUSE: the box for the player given NAME says "NAME: CAUSE".
expect_read_error() {
  local name=$1 cause=$2 box=""
  wine ./player.exe "$name" >"$name.log" 2>&1 &
  pid=$!
  until_true 30 grep -q MSGBOX_OnInit "$name.log" && box=$(wait_for_window '^Tarvomi$') ||
    fail "no message box for $name"
  [[ $(message_text "$name") == "$name: $cause" ]] ||
    fail "the message box for $name says '$(message_text "$name")'"
  if [[ -n $box ]]; then
    until_true 20 bash -c "xdotool windowfocus --sync $box key Return 2>/dev/null; ! kill -0 $pid 2>/dev/null"
  fi
  wait_for_exit "$pid" 30
  [[ $exit_status == 1 ]] || fail "the player exited $exit_status for $name, expected 1"
}
expect_read_error missing.kaf "File not found"
# A device is refused in the program's own words (the system has none for it).
expect_read_error NUL "not a regular file"
mkdir -p folder.kaf
expect_read_error folder.kaf "not a regular file"
# A file of another kind dropped on the program is named as such, not taken for its own
# corrupted animation.
printf 'bread, milk\r\n' >notes.txt
expect_read_error notes.txt \
  "not an animation file (neither a program file with an animation nor a bare stream)"

# --- ping-pong: the frames go back and forth -----------------------------------------------------
cp "$player" pingpong.exe
truncate -s 655360 pingpong.exe
cat pingpong.kaf >>pingpong.exe
start_animation pingpong.exe "${pingpong_sums[@]}" || exit 1
timeout 30 xdotool windowfocus --sync "$id" key Escape
until_true 20 shows_a_frame "${pingpong_sums[@]}"
seen=$(frame_index "${pingpong_sums[@]}")
previous=$seen
for _ in $(seq 6); do
  click_button $step_left
  # Every step of three frames played back and forth shows another frame.
  until_true 20 shows_not "$previous" "${pingpong_sums[@]}" || { fail "Step showed no other frame"; break; }
  previous=$(frame_index "${pingpong_sums[@]}")
  seen+=" $previous"
done
# Each step moves by one frame, and the direction turns only at frames 0 and 2.
awk -v s="$seen" 'BEGIN {
  n = split(s, f, " ")
  for (i = 2; i <= n; i++) {
    d = f[i] - f[i - 1]
    if (d != 1 && d != -1) exit 1
    if (i > 2 && d != last && f[i - 1] != 0 && f[i - 1] != 2) exit 1
    last = d
  }
}' || fail "ping-pong stepping showed frames $seen"
close_animation pingpong.exe

# --- a stream that records how long its frames show starts with that pause ----------------------
"$tarvomi" wrap cycle.kaf --pause 39 --player "$player" -o timed.exe >/dev/null
start_animation timed.exe || exit 1
timeout 30 xdotool windowfocus --sync "$id" key Escape
pause_x=$((inset_x + 2 + 169))
pause_y=$((inset_y + 2 + 4))
pause_end
shows_like "39" || fail "timed.exe: the pause box does not start with the recorded 39"
close_animation timed.exe

# --- the caption reads the stream's source path as Windows-1252 -------------------------------
"$tarvomi" extract --format bmp cycle.kaf -o picture >/dev/null
"$tarvomi" make --source 'café €.png' --player "$player" -o cafe.exe picture-1.bmp >/dev/null
start_program cafe.exe
if id=$(wait_for_window '^Korveld Tarvomi: café €\.png$'); then
  close_animation cafe.exe
else
  fail "cafe.exe: no window captioned 'Korveld Tarvomi: café €.png'"
  kill "$pid" 2>/dev/null
fi

# --- a frame larger than the screen (1280 x 1024) shows at 100 %, not squashed to the screen ---
width=1500
height=1100
"$tarvomi" demo --size ${width}x${height} --frames 2 --player "$player" -o large.exe >/dev/null
start_program large.exe
if id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$'); then
  until_true 20 sized || fail "a ${width}x$height frame shows in a window of ${outer_w}x$outer_h"
  # Its close button lies past the screen's right edge: the window is sent WM_CLOSE instead.
  wine taskkill /im large.exe >/dev/null 2>&1
  wait_for_exit "$pid" 30
  [[ $exit_status == 0 ]] || fail "large.exe: exited $exit_status after its window was closed"
else
  fail "large.exe: no animation window"
fi

# --- a long animation far beyond the memory its decoded frames take plays every frame ----------
width=$long_width
height=$long_height
long_pixel() { pixel_word "$id" $((inset_x + long_width / 2)) $((inset_y + panel + long_height / 2)); }
long_press_escape() { timeout 30 xdotool windowfocus --sync "$id" key Escape; }
long_button_point() { echo $((inset_x + 2 + $1 + 13 + $2)) $((inset_y + 2 + 1 + 13)); }
# wine runs the program in the process it was started as.
long_peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }
long_button_md5() { area_md5 "$id" 26 26 $((inset_x + 2 + $1)) $((inset_y + 2 + 1)); }
if make_long_animation long.exe --player "$player"; then
  start_program long.exe
  if id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$' 30) && until_true 20 sized; then
    check_long_animation $step_left $play_left
    timeout 30 xdotool mousemove 5 5
    close_animation long.exe
  else
    fail "the long animation showed no window at its size: $(tail -n 3 long.exe.log)"
    kill "$pid" 2>/dev/null
  fi
else
  fail "could not make the long animation"
fi

finish "windows player"
