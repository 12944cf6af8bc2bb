#!/usr/bin/env bash
# Runs real player program files under Xvfb with openbox and drives them with xdotool as a
# user would: the start-up error, an unreadable program file, no display, a program file deleted
# while it starts, playback pixel for pixel, Step, Escape, a drag of every border and corner,
# 100 % (also of a maximised window), the first size while the window manager stalls, and a long
# animation far beyond the memory its decoded frames would take.
# Every check waits for a state (a window, a size, a pixel, an exit), never for a fixed time.
# Usage: player.sh PATH-TO-TARVOMI PATH-TO-PADDED-PLAYER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
chmod 755 "$work"
source "$here/x11_session.sh"
source "$here/checks.sh"
source "$here/long_animation.sh"


# message_box_id: prints the id of a visible message box captioned Tarvomi (a dialog window:
# the loading strip bears the same caption).
message_box_id() {
  local candidate
  for candidate in $(xdotool search --onlyvisible --name '^Tarvomi$' 2>/dev/null); do
    if xprop -id "$candidate" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

# answer_message: presses Return in the message box captioned Tarvomi until it has gone; false
# when none shows.
answer_message() {
  local id
  until_true 20 message_box_id >/dev/null || return 1
  id=$(message_box_id) || return 1
  for _ in $(seq 20); do
    timeout 30 xdotool windowactivate --sync "$id" key --clearmodifiers Return 2>/dev/null ||
      timeout 30 xdotool key --window "$id" Return 2>/dev/null
    until_true 1 bash -c "! xwininfo -id $id 2>/dev/null | grep -q IsViewable" && return 0
  done
  return 1
}

# The staller stops and continues the window manager every 30 ms, as a busy machine does.
stop_staller() {
  [[ -n ${staller_pid:-} ]] || return 0
  kill "$staller_pid" 2>/dev/null
  wait "$staller_pid" 2>/dev/null
  kill -CONT "$manager_pid" 2>/dev/null
  staller_pid=
}
start_staller() {
  (while true; do
    kill -STOP "$manager_pid"
    sleep 0.03
    kill -CONT "$manager_pid"
    sleep 0.03
  done) &
  staller_pid=$!
}

trap 'stop_staller; stop_x11_session; rm -rf "$work"' EXIT
start_x11_session || exit 1
cd "$work" || exit 1

# --- a player without a stream, or with one cut inside its header: the message, then exit
# status 1 after Return, the cause on stderr ---------------------------------------------------
cp "$player" bare-player
"$tarvomi" demo --size 64x48 --frames 3 -o whole >/dev/null
"$tarvomi" demo --size 64x48 --frames 3 -o whole.kaf >/dev/null
head -c $(($(stat -c %s whole) - $(stat -c %s whole.kaf) + 100)) whole >cut-header
chmod +x cut-header
for case in "bare-player:the program file holds no animation" \
            "cut-header:the stream ends inside its header block"; do
  program=${case%%:*}
  cause=${case#*:}
  "./$program" >"$program.log" 2>&1 &
  pid=$!
  answer_message || fail "$program showed no message captioned Tarvomi"
  wait_for_exit "$pid" 20
  [[ $exit_status == 1 ]] || fail "$program exited $exit_status, expected 1"
  grep -qF "$cause" "$program.log" || fail "$program said on stderr: $(cat "$program.log")"
done

# --- no display: a message on stderr and exit status 1, no abort ------------------------------
DISPLAY=:74 ./bare-player >nodisplay.log 2>&1
status=$?
[[ $status -eq 1 ]] || fail "without a display the player exited $status, expected 1"
grep -q 'cannot open the display ":74"' nodisplay.log ||
  fail "without a display the player said: $(cat nodisplay.log)"

# --- a program file that cannot be read: exit status 1 ----------------------------------------
"$tarvomi" demo --size 64x48 --frames 3 -o unreadable >/dev/null
if [[ $(id -u) -eq 0 ]]; then
  chmod 711 unreadable  # executable, but not readable for anyone but root
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" XDG_RUNTIME_DIR="$work" ./unreadable >unreadable.log 2>&1 &
  pid=$!
  answer_message || fail "an unreadable program file showed no message"
  wait_for_exit "$pid" 20
  [[ $exit_status == 1 ]] || fail "an unreadable program file exited $exit_status, expected 1"
else
  echo "skipped: an unreadable program file (needs root to run it as another user)"
fi

# --- a valid animation ------------------------------------------------------------------------
width=401  # odd: each stored line is one pixel longer than the picture; wider than the play bar
height=120
panel=32
"$tarvomi" demo --size ${width}x${height} --frames 6 -o animation >/dev/null
mapfile -t sums < <("$tarvomi" info --frames animation | sed -n 's/^Frame [0-9]*: //p')
[[ ${#sums[@]} -eq 6 ]] || fail "tarvomi info listed ${#sums[@]} frames, expected 6"

# The outer window's parts that do not scale with the picture: the window manager's frame, the
# play bar, and the view's last column and row.
fixed_parts() {  # fixed_parts WINDOW-ID: prints WIDTH HEIGHT
  local outer_w outer_h client
  read -r _ _ outer_w outer_h < <(outer_rect "$1")
  client=$(client_size "$1")
  echo $((outer_w - ${client%x*} + 1)) $((outer_h - ${client#*x} + panel + 1))
}

frame_index() {  # frame_index WINDOW-ID: prints the index of the frame the view shows, or -1
  local sum i
  sum=$(area_md5 "$1" $width $height 0 "$panel")
  for i in "${!sums[@]}"; do
    [[ ${sums[$i]} == "$sum" ]] && { echo "$i"; return; }
  done
  echo -1
}
shows_a_frame() { [[ $(frame_index "$1") -ge 0 ]]; }
shows_not() { local now; now=$(frame_index "$1"); [[ $now -ge 0 && $now != "$2" ]]; }

# start_animation FILE: starts it, sets pid and id, and waits until the window has the frame's
# size and shows one of its frames.
start_animation() {
  "./$1" >"$1.log" 2>&1 &
  pid=$!
  id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || { fail "$1: no animation window"; return 1; }
  until_true 20 has_client_size "$id" $((width + 1)) $((height + 1 + panel)) ||
    fail "$1: the window's client area is $(client_size "$id"), expected $((width + 1))x$((height + 1 + panel))"
  until_true 20 shows_a_frame "$id" || fail "$1: the view shows none of the animation's frames"
}

# Closes the window through the window manager (its Alt+F4), as its close button does.
close_animation() {
  for _ in $(seq 10); do
    timeout 30 xdotool mousemove 5 5
    timeout 30 xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4 2>/dev/null
    until_true 2 bash -c "! kill -0 $pid 2>/dev/null" && break
  done
  wait_for_exit "$pid" 20
  [[ $exit_status == 0 ]] || fail "the player exited $exit_status after its window was closed, expected 0"
}

start_animation animation
# Centred on the screen of 1280 x 1024 pixels (the window manager may round by a pixel).
centred() {
  read -r outer_x outer_y outer_w outer_h < <(outer_rect "$id")
  centre_x=$((outer_x + outer_w / 2))
  centre_y=$((outer_y + outer_h / 2))
  ((centre_x >= 638 && centre_x <= 642 && centre_y >= 510 && centre_y <= 514))
}
until_true 20 centred || fail "the window's centre is $centre_x,$centre_y, expected 640,512"

# The pointer stays away from the window, where no tooltip can cover the view.
timeout 30 xdotool mousemove 5 5
timeout 30 xdotool windowactivate --sync "$id" 2>/dev/null
timeout 30 xdotool key --window "$id" Escape
first=-1
until_true 20 shows_a_frame "$id"
first=$(frame_index "$id")
# Halted: the view keeps its frame while playback would have stepped several times.
for _ in $(seq 5); do
  sleep 0.1
  [[ $(frame_index "$id") == "$first" ]] || { fail "playback went on after Escape"; break; }
done

# Step: the button's centre, from the window's own geometry: the play bar's frame is the
# panel's height less the page's 28 pixels, halved; Step is the third 26-pixel button from 1.
bar_frame=$(((panel - 28) / 2))
timeout 30 xdotool mousemove --window "$id" $((bar_frame + 55 + 13)) $((panel / 2)) click 1 mousemove 5 5
until_true 20 shows_not "$id" "$first" || fail "Step did not show another frame than frame $first"

# --- drags of every border and corner end where the proportions put them ---------------------
# The picture keeps the frame's proportions; each drag is corrected from the rectangle before it.
check_border_drags "$id" $width $height $(fixed_parts "$id")

# 100 % returns to the frame's own size.
timeout 30 xdotool mousemove --window "$id" $((bar_frame + 142 + 13)) $((panel / 2)) click 1 mousemove 5 5
until_true 20 has_client_size "$id" $((width + 1)) $((height + 1 + panel)) ||
  fail "100% gave a client area of $(client_size "$id")"

# Maximised (a double click on the title bar), then 100 %: the window is restored first, as on
# Windows, so it ends at the frame's size where it stood before, to the pixel (the window
# manager states the restored frame only after the size asked for), and is no longer marked
# maximised; twice.
maximised() { xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
restored() { ! maximised; }
at_100=$(outer_rect "$id")
for round in 1 2; do
  read -r x y _ _ < <(outer_rect "$id")
  read -r _ _ top _ < <(frame_extents "$id")
  timeout 30 xdotool mousemove $((x + 60)) $((y + top / 2)) click --repeat 2 1 mousemove 5 5
  until_true 20 maximised || fail "a double click on the title bar did not maximise the window"
  timeout 30 xdotool mousemove --window "$id" $((bar_frame + 142 + 13)) $((panel / 2)) click 1 mousemove 5 5
  until_true 20 restored ||
    fail "100% left the window marked maximised"
  until_true 20 has_client_size "$id" $((width + 1)) $((height + 1 + panel)) ||
    fail "100% of the maximised window gave a client area of $(client_size "$id")"
  until_true 20 has_outer_rect "$id" "$at_100" ||
    fail "round $round: 100% of the maximised window put it at $(outer_rect "$id"), expected $at_100"
done
close_animation

# --- tarvomi play: a bare stream in the player window, nothing written -------------------------
"$tarvomi" demo --size ${width}x${height} --frames 6 -o animation.kaf >/dev/null
: >play.log
before=$(ls | sort)
"$tarvomi" play animation.kaf --player "$player" >play.log 2>&1 &
pid=$!
id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || fail "tarvomi play showed no window"
if [[ -n ${id:-} ]]; then
  until_true 20 shows_a_frame "$id" || fail "tarvomi play shows none of the stream's frames"
  close_animation
fi
[[ $(ls | sort) == "$before" ]] || fail "tarvomi play wrote a file"
"$tarvomi" play missing.kaf --player "$player" >play.log 2>&1
[[ $? == 1 ]] && grep -q "missing.kaf" play.log || fail "tarvomi play of a missing file: $(cat play.log)"
# A file of another kind is named as such, not taken for the program's own corrupted animation:
# a message and stderr name it, exit status 1.
printf 'bread, milk\n' >notes.txt
"$tarvomi" play notes.txt --player "$player" >notes.log 2>&1 &
pid=$!
answer_message || fail "tarvomi play notes.txt showed no message"
wait_for_exit "$pid" 30
[[ $exit_status == 1 ]] || fail "tarvomi play notes.txt exited $exit_status, expected 1"
grep -q "notes.txt: not an animation file" notes.log || fail "tarvomi play notes.txt said: $(cat notes.log)"

# A frame narrower than the play bar: the window is as wide as the bar needs, the picture keeps
# the frame's proportions at the view's centre, and so it does while the window is dragged.
"$tarvomi" demo --size 40x60 --frames 2 --player "$player" -o narrow >/dev/null
./narrow >narrow.log 2>&1 &
pid=$!
if id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$'); then
  bar_wide() { local client; client=$(client_size "$id"); ((${client%x*} > 200)); }
  until_true 20 bar_wide || fail "the narrow window's client area is $(client_size "$id"), too narrow for the play bar"
  until_true 20 has_client_size "$id" "$(($(client_size "$id" | cut -dx -f1)))" $((61 + panel))
  check_border_drags "$id" 40 60 $(fixed_parts "$id")
  close_animation
else
  fail "narrow: no animation window"
  kill "$pid" 2>/dev/null
fi

# The caption reads the stream's source path as Windows-1252.
"$tarvomi" extract --format bmp animation.kaf -o picture >/dev/null
"$tarvomi" make --source 'café €.png' --player "$player" -o cafe picture-1.bmp >/dev/null
./cafe >cafe.log 2>&1 &
pid=$!
if id=$(wait_for_window '^Korveld Tarvomi: café €\.png$'); then
  # A window that was never dragged maximises at the first double click on its title bar.
  until_true 20 shows_a_frame "$id"
  read -r x y _ _ < <(outer_rect "$id")
  read -r _ _ top _ < <(frame_extents "$id")
  timeout 30 xdotool mousemove $((x + 60)) $((y + top / 2)) click --repeat 2 1 mousemove 5 5
  until_true 20 maximised || fail "a fresh window did not maximise at a double click on its title bar"
  close_animation
else
  fail "no window captioned 'Korveld Tarvomi: café €.png'"
  kill "$pid" 2>/dev/null
fi

# --- a long animation far beyond the memory its decoded frames take plays every frame ----------
long_pixel() { pixel_word "$id" $((long_width / 2)) $((panel + long_height / 2)); }
long_press_escape() { timeout 30 xdotool key --window "$id" Escape; }
long_button_point() { echo $((bar_frame + $1 + 13 + $2)) $((panel / 2)); }
long_peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }
long_button_md5() { area_md5 "$id" 26 26 $((bar_frame + $1)) "$bar_frame"; }
if make_long_animation long --player "$player"; then
  ./long >long.log 2>&1 &
  pid=$!
  if id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$' 30); then
    check_long_animation 55 1
    timeout 30 xdotool mousemove 5 5
    close_animation
  else
    fail "the long animation showed no window: $(cat long.log)"
    kill "$pid" 2>/dev/null
  fi
else
  fail "could not make the long animation"
fi

# --- a program file deleted right after it started plays from its own bytes -------------------
cp animation deleted
./deleted >deleted.log 2>&1 &
pid=$!
until_true 20 bash -c "[[ \$(readlink /proc/$pid/exe) == $work/deleted ]]"
rm deleted
id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || fail "a deleted program file showed no window"
if [[ -n ${id:-} ]]; then
  until_true 20 shows_a_frame "$id" || fail "a deleted program file shows none of its frames: $(cat deleted.log)"
  close_animation
else
  kill "$pid" 2>/dev/null
fi

# --- the first size while the window manager stalls: the frame arrives late -------------------
for round in 1 2 3; do
  start_staller
  start_animation animation
  stop_staller
  if [[ -n ${id:-} ]]; then
    until_true 20 centred || fail "round $round: the window's centre is $centre_x,$centre_y, expected 640,512"
    timeout 30 xdotool windowactivate --sync "$id" 2>/dev/null
    timeout 30 xdotool mousemove --window "$id" $((bar_frame + 142 + 13)) $((panel / 2)) click 1 mousemove 5 5
    until_true 20 has_client_size "$id" $((width + 1)) $((height + 1 + panel)) ||
      fail "round $round: after 100% the client area is $(client_size "$id")"
    close_animation
  fi
done

finish player
