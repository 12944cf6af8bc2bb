#!/usr/bin/env bash
# Runs the Linux player under weston (its X11 backend inside Xvfb, with XWayland): natively on
# Wayland when no X display is set, through XWayland when one is, and against a Wayland display
# that is not there. Every check waits for a state (a protocol request, a window, an exit).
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
for attempt in 1 2 3; do
  weston --backend=x11-backend.so --xwayland --socket=tarvomi-test --width=1280 --height=1024 \
    --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
  weston_pid=$!
  until_true 20 weston_ready && break
  kill "$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  weston_pid=
  ((attempt == 3)) && { fail "weston did not start: $(tail -n 5 "$work/weston.log")"; finish wayland; }
done

width=320
height=240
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
