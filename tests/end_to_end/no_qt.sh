#!/usr/bin/env bash
# A Linux program file on a machine without the Qt runtime (most GNOME desktops): in a mount
# namespace where Qt's widget library cannot be loaded, the program says what is missing and how
# to get it, on stderr and in a message window (xmessage here), and exits with status 1, never
# with the dynamic loader's "error while loading shared libraries".
# Usage: no_qt.sh PATH-TO-TARVOMI PATH-TO-PADDED-PLAYER
set -uo pipefail

tarvomi=$(realpath "$1")
player=$(realpath "$2")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d)
source "$here/x11_session.sh"
source "$here/checks.sh"
cleanup() {
  stop_x11_session
  rm -rf "$work"
}
trap cleanup EXIT
start_x11_session unmanaged || exit 1
cd "$work" || exit 1

"$tarvomi" demo --size 32x24 --frames 2 --player "$player" -o animation >/dev/null
widgets=$(ldconfig -p | awk '/libQt6Widgets\.so\.6 .*x86-64/ { print $NF; exit }')
widgets=$(realpath "${widgets:-/nonexistent}")
[[ -f $widgets ]] || { fail "no Qt widget library to hide"; finish "no Qt"; }

# without_qt COMMAND...: runs it where the library reads as an empty file.
without_qt() {
  local namespace=(unshare --mount)
  [[ $(id -u) == 0 ]] || namespace=(unshare --user --map-root-user --mount)
  "${namespace[@]}" bash -c 'mount --bind /dev/null "$0" && exec "$@"' "$widgets" "$@"
}
without_qt true || { fail "cannot hide the Qt library in a mount namespace"; finish "no Qt"; }

without_qt ./animation >run.log 2>&1 &
pid=$!
# The message window comes after the program has looked for zenity and kdialog, from a mount
# namespace: on a busy machine that takes a while.
box=$(wait_for_window '^xmessage$' 60) ||
  fail "no message window (the X server on $DISPLAY $(xprop -root >/dev/null 2>&1 && echo answers ||
    echo 'does not answer')): $(cat run.log)"
[[ -n $box ]] && xdotool windowkill "$box"
wait_for_exit "$pid" 30
[[ $exit_status == 1 ]] || fail "exit status $exit_status without Qt, expected 1"
grep -q "needs the Qt 6 libraries" run.log || fail "stderr does not say what is missing: $(cat run.log)"
grep -q "libQt6Widgets.so.6" run.log || fail "stderr does not name the library: $(cat run.log)"
grep -q "sudo apt install libqt6widgets6" run.log || fail "stderr does not say how to get it"
grep -q "open it in a web browser" run.log || fail "stderr does not offer the browser"
! grep -q "error while loading shared libraries" run.log || fail "the dynamic loader's error came instead"

# Qt is there but its X11 platform plugin cannot load (a library it needs is missing): the
# player says which and what to install, and exits with 1 instead of Qt's abort.
icccm=$(ldconfig -p | awk '/libxcb-icccm\.so\.4 .*x86-64/ { print $NF; exit }')
icccm=$(realpath "${icccm:-/nonexistent}")
if [[ -f $icccm ]]; then
  widgets=$icccm without_qt timeout 60 ./animation >plugin.log 2>&1
  status=$?
  [[ $status == 1 ]] || fail "exit status $status without the X11 plugin's libraries, expected 1: $(cat plugin.log)"
  grep -q "Qt's X11 support (libqxcb.so) cannot be loaded: .*libxcb-icccm.so.4" plugin.log ||
    fail "stderr does not name the plugin and its missing library: $(cat plugin.log)"
  grep -q "sudo apt install --reinstall libqt6gui6" plugin.log || fail "stderr does not say how to get it"
else
  fail "no libxcb-icccm.so.4 to hide"
fi

# Without a display: stderr alone, and no wait for a window.
without_qt env -u DISPLAY -u WAYLAND_DISPLAY ./animation >bare.log 2>&1
status=$?
[[ $status == 1 ]] || fail "exit status $status without Qt and display, expected 1"
grep -q "needs the Qt 6 libraries" bare.log || fail "without a display: $(cat bare.log)"

finish "no Qt"
