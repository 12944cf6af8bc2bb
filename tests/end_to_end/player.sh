#!/usr/bin/env bash
# Runs real player program files under Xvfb with openbox and drives them with xdotool as a
# user would: the start-up error, an unreadable program file, playback pixel for pixel, Step,
# Escape, and a corner drag that ends at the proportions the window keeps.
# Usage: player.sh PATH-TO-TARVOMI PATH-TO-PADDED-PLAYER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
chmod 755 "$work"
source "$here/x11_session.sh"
trap 'stop_x11_session; rm -rf "$work"' EXIT
start_x11_session || exit 1
cd "$work" || exit 1

failures=0

client_size() {  # client_size WINDOW-ID: prints WIDTHxHEIGHT
  xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

wait_for_size() {  # wait_for_size WINDOW-ID WIDTH HEIGHT: until the client area has that size
  for _ in $(seq 100); do
    [[ $(client_size "$1") == "$2x$3" ]] && return 0
    sleep 0.05
  done
  return 1
}

outer_rect() {  # outer_rect WINDOW-ID: prints X Y WIDTH HEIGHT of the window with its frame
  local left right top bottom
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  xwininfo -id "$1" | awk -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" '
    /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print x - l, y - t, w + l + r, h + t + b }'
}
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# MD5 of a screenshot area as 15-bit little-endian pixels: each 8-bit channel cut to its top
# five bits, which undoes the expansion of the frame's 5-bit channels on a 24-bit screen.
area_md5() {  # area_md5 WINDOW-ID WIDTH HEIGHT X Y
  import -window "$1" -crop "$2x$3+$4+$5" +repage -depth 8 rgb:- 2>/dev/null |
    perl -e 'binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>;
             for (my $i = 0; $i + 2 < length $d; $i += 3) {
               my ($r, $g, $b) = unpack "C3", substr($d, $i, 3);
               print pack "v", (($r >> 3) << 10) | (($g >> 3) << 5) | ($b >> 3);
             }' | md5sum | cut -d' ' -f1
}

# answer_message: presses Return in the message box captioned Tarvomi; false when none shows.
answer_message() {
  local id
  id=$(wait_for_window '^Tarvomi$') || return 1
  sleep 0.3
  xdotool windowactivate --sync "$id" key --clearmodifiers Return 2>/dev/null ||
    xdotool key --window "$id" Return
}

# --- a player without a stream: the message, then exit status 0 after Return ----------------
cp "$player" bare-player
./bare-player >bare.log 2>&1 &
pid=$!
answer_message || fail "a player without a stream showed no message captioned Tarvomi"
wait_for_exit "$pid" 10
[[ $exit_status == 0 ]] || fail "a player without a stream exited $exit_status, expected 0"

# --- a program file that cannot be read: exit status 1 ----------------------------------------
"$tarvomi" demo --size 64x48 --frames 3 -o unreadable >/dev/null
chmod 711 unreadable  # executable, but not readable for anyone but root
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" XDG_RUNTIME_DIR="$work" ./unreadable >unreadable.log 2>&1 &
pid=$!
answer_message || fail "an unreadable program file showed no message"
wait_for_exit "$pid" 10
[[ $exit_status == 1 ]] || fail "an unreadable program file exited $exit_status, expected 1"

# --- a valid animation: sized to its frame, showing its frames pixel for pixel ----------------
width=161  # odd: each stored line is one pixel longer than the picture
height=120
"$tarvomi" demo --size ${width}x${height} --frames 6 -o animation >/dev/null
mapfile -t sums < <("$tarvomi" info --frames animation | sed -n 's/^Frame [0-9]*: //p')
[[ ${#sums[@]} -eq 6 ]] || fail "tarvomi info listed ${#sums[@]} frames, expected 6"
./animation >animation.log 2>&1 &
pid=$!
id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$') || fail "the animation window did not appear"
frame_index() {  # prints the index of the frame the view shows, or -1
  local sum i
  sum=$(area_md5 "$id" $width $height 0 "$panel")
  for i in "${!sums[@]}"; do
    [[ ${sums[$i]} == "$sum" ]] && { echo "$i"; return; }
  done
  echo -1
}
if [[ -n ${id:-} ]]; then
  wait_for_size "$id" $((width + 1)) $((height + 1 + 32)) ||
    fail "the window's client area is $(client_size "$id"), expected $((width + 1))x$((height + 33))"
  panel=32

  # The pointer stays away from the window, where no tooltip can cover the view.
  xdotool mousemove 5 5
  xdotool windowactivate --sync "$id" 2>/dev/null
  xdotool key --window "$id" Escape
  first=-1
  for _ in $(seq 30); do  # a busy machine may take a moment to draw
    sleep 0.1
    first=$(frame_index)
    [[ $first -ge 0 ]] && break
  done
  [[ $first -ge 0 ]] || fail "the view shows none of the animation's frames"
  sleep 0.5
  [[ $(frame_index) == "$first" ]] || fail "playback went on after Escape"

  # Step: the button's centre is 2 + 55 + 13 pixels from the left, 2 + 1 + 13 from the top.
  xdotool mousemove --window "$id" 70 16 click 1 mousemove 5 5
  second=$first
  for _ in $(seq 30); do
    sleep 0.1
    second=$(frame_index)
    [[ $second -ge 0 && $second != "$first" ]] && break
  done
  [[ $second -ge 0 && $second != "$first" ]] || fail "Step showed frame $second after frame $first"

  # A drag of the bottom-right corner ends at the size the proportions give.
  read -r outer_x outer_y outer_w outer_h < <(outer_rect "$id")
  corner_x=$((outer_x + outer_w - 1)); corner_y=$((outer_y + outer_h - 1))
  xdotool mousemove $corner_x $corner_y
  sleep 0.2
  xdotool mousedown 1
  for step in 1 2 3 4 5; do
    xdotool mousemove $((corner_x + step * 30)) $((corner_y + step * 6))
    sleep 0.05
  done
  xdotool mouseup 1
  read -r want_w want_h < <(awk -v w=$outer_w -v h=$outer_h -v dx=150 -v dy=30 'BEGIN {
    ratio = h / w; angle = atan2(ratio, 1); nw = w + dx; nh = h + dy
    d = sqrt(nw * nw + nh * nh)
    printf "%.0f %.0f\n", cos(angle) * d, sin(angle) * d }')
  for _ in $(seq 30); do
    sleep 0.1
    read -r _ _ got_w got_h < <(outer_rect "$id")
    [[ $got_w -eq $want_w && $got_h -eq $want_h ]] && break
  done
  if [[ $got_w -ne $want_w || $got_h -ne $want_h ]]; then
    fail "the corner drag from ${outer_w}x${outer_h} ended at ${got_w}x${got_h}, expected ${want_w}x${want_h}"
  fi
  # Closing through the window manager (its Alt+F4) closes the window like its close button.
  xdotool mousemove 5 5
  xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4 2>/dev/null
fi
wait_for_exit "$pid" 10
[[ $exit_status == 0 ]] || fail "the player exited $exit_status after its window was closed, expected 0"

if [[ $failures -ne 0 ]]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "player end-to-end: all checks passed"
