#!/usr/bin/env bash
# Runs the Linux player under weston (its X11 backend inside Xvfb, with XWayland): natively on
# Wayland when no X display is set (the first size, a corner drag, a border drag, 100 % while
# maximised), through XWayland when one is, and against a Wayland display that is not there.
# Every check waits for a state (a protocol request, a window, a picture, an exit).
# Usage: wayland.sh PATH-TO-TARVOMI PATH-TO-PADDED-PLAYER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
source "$here/x11_session.sh"
source "$here/checks.sh"
cleanup() {
  [[ -n ${weston_pid:-} ]] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  stop_x11_session
  rm -rf "$work"
}
trap cleanup EXIT
start_x11_session unmanaged || exit 1
cd "$work" || exit 1

# weston draws into an X window of Xvfb and serves Wayland clients on its socket, and X11 clients
# on the XWayland display it announces in its log. One that has not announced both after 20
# seconds (another server may have taken its X display meanwhile) is started again.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log"; }
weston_ready() { test -S "$XDG_RUNTIME_DIR/tarvomi-test" && test -n "$(xwayland_display)"; }
# Its output is smaller than Xvfb's screen, so that the pointer can wait outside it; a green
# background and no panel, so that a window is what is not green on a picture of the output.
output_w=1200
output_h=960
printf '[shell]\nbackground-color=0xff00ff00\npanel-position=none\n' >"$work/weston.ini"
for attempt in 1 2 3; do
  weston --config="$work/weston.ini" --backend=x11-backend.so --xwayland --socket=tarvomi-test \
    --width=$output_w --height=$output_h --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
  weston_pid=$!
  until_true 20 weston_ready && break
  kill "$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  weston_pid=
  ((attempt == 3)) && { fail "weston did not start: $(tail -n 5 "$work/weston.log")"; finish wayland; }
done

width=400  # wider than the play bar: the frame fills the view at 100 %
height=300
panel=32
"$tarvomi" demo --size ${width}x$height --frames 6 --player "$player" -o animation >/dev/null

# --- no usable display: a message and exit status 1, never Qt's abort -------------------------
env -u DISPLAY WAYLAND_DISPLAY=not-there ./animation >missing.log 2>&1
status=$?
[[ $status == 1 ]] || fail "a Wayland display that is not there: exit status $status, expected 1"
grep -q 'cannot connect to the Wayland display' missing.log ||
  fail "a Wayland display that is not there: $(cat missing.log)"

# --- native Wayland: the window maps once, at its playing size ---------------------------------
env -u DISPLAY WAYLAND_DISPLAY=tarvomi-test WAYLAND_DEBUG=client ./animation >native.log 2>&1 &
pid=$!
geometries() { grep -o 'set_window_geometry([^)]*)' native.log; }
mapped() {
  grep -q 'set_title("Korveld Tarvomi: balls.scene")' native.log && [[ -n $(geometries) ]]
}
until_true 30 mapped || fail "the player never mapped its window natively: $(tail -n 3 native.log)"
kill -0 "$pid" 2>/dev/null || fail "the player ended natively on Wayland: $(tail -n 3 native.log)"
# Every size the window took (its decoration included) is the first one: no loading strip of
# 724 pixels grown to the frame's size afterwards.
[[ $(geometries | sort -u | wc -l) == 1 ]] ||
  fail "the window took several sizes natively: $(geometries | sort -u | tr '\n' ' ')"
read -r window_w window_h < <(geometries | head -n 1 | tr -d '()' | awk -F', *' '{ print $3, $4 }')
((window_w >= width + 1 && window_w < width + 40 && window_h >= height + 1 + panel &&
  window_h < height + 1 + panel + 60)) ||
  fail "natively the window is ${window_w}x$window_h, not the frame's size with the play bar"

# --- native Wayland: a corner drag keeps the proportions; 100 % while maximised ---------------
# The window's place on the output (which a client is not told): the largest piece of a picture
# of the output that is not green (weston's pointer, a few pixels, is another piece), the
# pointer waiting outside the output. "WIDTH HEIGHT X Y".
window_rect() {
  # weston keeps drawing its pointer where it left the output: in the output's far corner, away
  # from any window.
  timeout 30 xdotool mousemove $((output_w - 2)) $((output_h - 2)) mousemove $((output_w + 40)) $((output_h + 40))
  timeout 20 import -window root "$work/shot.png" 2>"$work/picture.err" || return 1
  convert "$work/shot.png" -crop ${output_w}x$output_h+0+0 +repage -fuzz 3% -fill black \
    -opaque '#00ff00' -fill white +opaque black -define connected-components:verbose=true \
    -define connected-components:area-threshold=400 -connected-components 8 null: \
    2>>"$work/picture.err" |
    awk '/srgb\(255,255,255\)/ && $4 > area { area = $4; box = $2 }
         END { if (box != "") { split(box, p, /[x+]/); print p[1], p[2], p[3], p[4] } }'
}
# located: reads the window's place into rect_w, rect_h, rect_x and rect_y (a picture of the
# output can fail on a busy machine: the callers wait for one that succeeds).
located() { read -r rect_w rect_h rect_x rect_y < <(window_rect) && [[ -n $rect_y ]]; }
shown_at_size() { located && ((rect_w == $1 && rect_h == $2)); }
# The sizes the window settled at since line $1 of the log, one "WIDTH HEIGHT" a line: for each
# size the compositor proposed, the window geometry of the last commit before the next proposal.
# (Qt may commit a frame at the proposed size before the player's correction reaches it.)
committed_since() {
  local surface
  surface=$(grep -o 'get_xdg_surface(new id xdg_surface@[0-9]*, wl_surface@[0-9]*)' native.log |
    head -n 1 | sed 's/.*\(wl_surface@[0-9]*\))/\1/')
  tail -n +"$1" native.log |
    awk -v commit="$surface.commit()" '
      /set_window_geometry\(/ { g = $0; sub(/.*set_window_geometry\(/, "", g); sub(/\).*/, "", g)
                                split(g, v, /, */); size = v[3] " " v[4] }
      index($0, commit) && size != "" { settled = size }
      /xdg_toplevel@[0-9]*\.configure\(/ && settled != "" { print settled; settled = "" }
      END { if (settled != "") print settled }'
}
last_committed() { committed_since 1 | tail -n 1; }
until_true 20 shown_at_size "$window_w" "$window_h" ||
  fail "the window is not shown at ${window_w}x$window_h: $(window_rect)"
if [[ -n ${rect_x:-} ]]; then
  # Drag the bottom right corner (its last pixel) right and down, the right much more.
  start_line=$(($(wc -l <native.log) + 1))
  corner_x=$((rect_x + window_w - 1))
  corner_y=$((rect_y + window_h - 1))
  # Each move waits for the compositor's answer: the resize begins when the player asks for it
  # (after the press has reached it), and each size proposed comes as a configure event.
  count() { grep -c "$1" native.log; }
  more_than() { (($(count "$1") > $2)); }
  resizes=$(count 'xdg_toplevel@[0-9]*\.resize(')
  timeout 30 xdotool mousemove $corner_x $corner_y mousedown 1
  until_true 20 more_than 'xdg_toplevel@[0-9]*\.resize(' "$resizes" ||
    fail "a press on the corner began no resize"
  for step in 1 2 3 4 5 6 7 8; do
    configures=$(count 'xdg_toplevel@[0-9]*\.configure(')
    timeout 30 xdotool mousemove $((corner_x + step * 10)) $((corner_y + step * 3))
    until_true 5 more_than 'xdg_toplevel@[0-9]*\.configure(' "$configures"
  done
  timeout 30 xdotool mouseup 1
  grown() { read -r w _ < <(last_committed) && ((w > window_w)); }
  until_true 20 grown || fail "a corner drag did not size the window natively: $(last_committed)"
  grep -q 'resize(wl_seat@[0-9]*, [0-9]*, 10)' native.log ||
    fail "the drag was no resize of the bottom right corner"
  # Every size the window settled at during the drag shows the picture in the frame's
  # proportions, to a pixel: the window less the decoration's 3-pixel borders and 30-pixel
  # title, the play bar, and the view's last column and row.
  while read -r w h; do
    awk -v w=$((w - 6 - 1)) -v h=$((h - 33 - panel - 1)) -v w0=$width -v h0=$height \
      'BEGIN { exit !((h - w * h0 / w0) ^ 2 <= 1) }' ||
      fail "a drag committed ${w}x$h, out of the proportions of ${width}x$height"
  done < <(committed_since "$start_line")

  # Drag the right border (its middle) right: the compositor keeps the height the drag began
  # with, so the window takes each proposal with the picture letterboxed, and once the drag has
  # ended the height that the new width needs.
  in_proportions() {  # in_proportions W H: the picture of a window of W x H is the frame's
    awk -v w=$(($1 - 6 - 1)) -v h=$(($2 - 33 - panel - 1)) -v w0=$width -v h0=$height \
      'BEGIN { exit !((h - w * h0 / w0) ^ 2 <= 1) }'
  }
  read -r before_w before_h < <(last_committed)
  until_true 20 shown_at_size "$before_w" "$before_h" ||
    fail "the window is not shown at ${before_w}x$before_h after the corner drag: $(window_rect)"
  edge_x=$((rect_x + rect_w - 1))
  edge_y=$((rect_y + rect_h / 2))
  resizes=$(count 'xdg_toplevel@[0-9]*\.resize(')
  timeout 30 xdotool mousemove $edge_x $edge_y mousedown 1
  until_true 20 more_than 'xdg_toplevel@[0-9]*\.resize(' "$resizes" ||
    fail "a press on the right border began no resize"
  for step in 1 2 3 4 5 6; do
    configures=$(count 'xdg_toplevel@[0-9]*\.configure(')
    timeout 30 xdotool mousemove $((edge_x + step * 10)) $edge_y
    until_true 5 more_than 'xdg_toplevel@[0-9]*\.configure(' "$configures"
  done
  timeout 30 xdotool mouseup 1
  grep -q 'resize(wl_seat@[0-9]*, [0-9]*, 8)' native.log ||
    fail "the drag was no resize of the right border"
  settled_wider() {
    read -r w h < <(last_committed) && ((w > before_w)) && in_proportions "$w" "$h"
  }
  until_true 20 settled_wider ||
    fail "a drag of the right border settled at $(last_committed), not wider than $before_w in the proportions"

  # Maximised (the decoration's maximise button, 40 pixels left of its right edge), then 100 %:
  # the window leaves the maximised state first (no protocol error) and ends at its first size.
  read -r settled_w settled_h < <(last_committed)
  until_true 20 shown_at_size "$settled_w" "$settled_h" ||
    fail "the window is not shown at ${settled_w}x$settled_h after the drags: $(window_rect)" \
      "$(tail -c 300 "$work/picture.err")"
  timeout 30 xdotool mousemove $((rect_x + rect_w - 40)) $((rect_y + 13)) click 1
  until_true 20 shown_at_size $output_w $output_h ||
    fail "the maximise button did not maximise the window: $(window_rect)" \
      "$(tail -c 300 "$work/picture.err")"
  bar_frame=$(((panel - 28) / 2))
  # The client area begins below the decoration's title (30 pixels) and right of its border (3).
  timeout 30 xdotool mousemove $((3 + bar_frame + 142 + 13)) $((30 + panel / 2)) click 1
  restored() { [[ $(last_committed) == "$window_w $window_h" ]]; }
  until_true 20 restored || fail "100% of the maximised window committed $(last_committed)"
  grep -q 'unset_maximized()' native.log || fail "100% did not leave the maximised state"
  kill -0 "$pid" 2>/dev/null ||
    fail "100% of the maximised window ended the player: $(tail -n 3 native.log)"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# --- XWayland: with DISPLAY set the player takes X11, even beside a Wayland display ------------
display=$(xwayland_display)
if [[ -n $display ]]; then
  DISPLAY=$display WAYLAND_DISPLAY=tarvomi-test ./animation >xwayland.log 2>&1 &
  pid=$!
  id=$(DISPLAY=$display wait_for_window '^Korveld Tarvomi: balls\.scene$') ||
    fail "no X11 window on XWayland: $(tail -n 3 xwayland.log)"
  if [[ -n ${id:-} ]]; then
    until_true 20 env DISPLAY="$display" bash -c "$(declare -f client_size has_client_size);
      has_client_size $id $((width + 1)) $((height + 1 + panel))" ||
      fail "on XWayland the client area is $(DISPLAY=$display client_size "$id")"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
fi

finish wayland
