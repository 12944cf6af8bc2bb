#!/usr/bin/env bash
# The Linux player under the window managers of common desktops (openbox, xfwm4, icewm), each on
# an Xvfb of its own, with a frame wider than the play bar and one far narrower (the picture
# centred, black beside it):
#   - a fresh window maximises when asked, before anyone has dragged it;
#   - maximised, then 100 %: the window is no longer maximised and stands where it stood before,
#     to the pixel, twice in a row, showing what it showed before (no stale pixels beside the
#     picture);
#   - moved so that its centre lies past the screen's right and bottom edges, 100 % brings it
#     back inside the screen.
# Every check waits for a state, never for a fixed time.
# Usage: window_managers.sh PATH-TO-TARVOMI PATH-TO-PADDED-PLAYER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
source "$here/x11_session.sh"
source "$here/checks.sh"
trap 'stop_x11_session; rm -rf "$work"' EXIT
cd "$work" || exit 1

panel=32
screen_w=1280
screen_h=1024

maximised() { timeout 30 xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_HORZ; }
restored() { ! maximised; }
# The view below the play bar, as 15-bit pixels.
view_md5() {
  local client
  client=$(client_size "$id")
  area_md5 "$id" "${client%x*}" $((${client#*x} - panel)) 0 "$panel"
}
shows() { [[ $(view_md5) == "$1" ]]; }
# 100 %: the play bar's seventh button (the play bar's frame is the panel's height less the
# page's 28 pixels, halved; 100 % stands at 142).
click_100() {
  timeout 30 xdotool mousemove --window "$id" $(((panel - 28) / 2 + 142 + 13)) $((panel / 2)) \
    click 1 mousemove 5 5
}
inside_screen() {
  local x y w h
  read -r x y w h < <(outer_rect "$id")
  ((x >= 0 && y >= 0 && x + w <= screen_w && y + h <= screen_h))
}

# check_manager NAME SIZE: the checks above for one frame size under the running manager.
check_manager() {
  local manager=$1 size=$2 before view round
  "$tarvomi" demo --size "$size" --frames 4 --player "$player" -o "anim-$size" >/dev/null
  "./anim-$size" >"anim-$size.log" 2>&1 &
  local pid=$!
  id=$(wait_for_window '^Korveld Tarvomi: balls\.scene$' 30) ||
    { fail "$manager $size: no window: $(cat "anim-$size.log")"; kill "$pid"; return; }
  # Halted on its first frame, with the pointer away from the window (no tooltip).
  until_true 30 bash -c "[[ \$(xdotool getwindowname $id) == *balls.scene ]]"
  timeout 30 xdotool mousemove 5 5 key --window "$id" Escape
  local settled=""
  stable() { local now; now=$(view_md5); [[ -n $settled && $now == "$settled" ]] || { settled=$now; false; }; }
  until_true 30 stable || fail "$manager $size: the view never stood still after Escape"
  view=$settled
  # Where the window stands once the window manager has framed and placed it: two looks agree.
  settled=""
  placed() { local now; now=$(outer_rect "$id"); [[ -n $settled && $now == "$settled" ]] || { settled=$now; false; }; }
  until_true 30 placed || fail "$manager $size: the window never stood still after it was shown"
  before=$settled

  timeout 30 wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
  until_true 20 maximised || fail "$manager $size: a fresh window did not maximise"
  for round in 1 2; do
    if ((round == 2)); then
      timeout 30 wmctrl -i -r "$id" -b add,maximized_vert,maximized_horz
      until_true 20 maximised || fail "$manager $size: the window did not maximise again"
    fi
    click_100
    until_true 20 restored || fail "$manager $size: 100 % left the window maximised (round $round)"
    until_true 20 has_outer_rect "$id" "$before" ||
      fail "$manager $size: 100 % put the window at $(outer_rect "$id"), expected $before (round $round)"
    until_true 20 shows "$view" ||
      fail "$manager $size: after maximise and 100 % the view differs from before (round $round)"
  done

  # Its centre 4 pixels past both edges, 100 % still on the screen (the window's gravity is
  # static: wmctrl places the client area).
  local x y w h left top
  read -r x y w h <<<"$before"
  read -r left _ top _ < <(frame_extents "$id")
  timeout 30 wmctrl -i -r "$id" -e "0,$((screen_w - w / 2 + 4 + left)),$((screen_h - h / 2 + 4 + top)),-1,-1"
  until_true 20 rect_is_not "$id" "$before" || fail "$manager $size: the window did not move"
  click_100
  until_true 20 inside_screen ||
    fail "$manager $size: 100 % left the window at $(outer_rect "$id"), outside the screen (frame $(frame_extents "$id"); work area $(timeout 30 xprop -root _NET_WORKAREA | sed 's/.*= //'))"
  kill "$pid"
  wait "$pid" 2>/dev/null
}

for manager in openbox xfwm4 icewm; do
  if ! start_x11_session "$manager"; then
    fail "$manager did not start"
    continue
  fi
  for size in 320x240 20x200; do
    check_manager "$manager" "$size"
  done
  stop_x11_session
done

finish "window managers"
