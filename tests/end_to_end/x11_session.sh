# Sourced by the end-to-end tests of the players: starts Xvfb on a free display with a window
# manager: openbox, or the one the first argument names (xfwm4, icewm), or none when it is
# "unmanaged" (wine draws its own frames); and the helpers that read the windows back.

# The command that runs window manager NAME in the foreground.
window_manager_command() {
  case $1 in
    # xfwm4 reads its settings through xfconf, over a session bus of its own whose socket lies
    # in the session's runtime folder (the default would leave one in /tmp for every run).
    xfwm4) echo dbus-run-session --config-file="$XDG_RUNTIME_DIR/session-bus.conf" -- \
      xfwm4 --compositor=off --sm-client-disable ;;
    icewm) echo icewm ;;
    *) echo openbox ;;
  esac
}

start_x11_session() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 400); do
    [[ -s $display_file ]] && break
    sleep 0.05
  done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  local answered=0
  for _ in $(seq 400); do
    if xprop -root >/dev/null 2>&1; then
      answered=1
      break
    fi
    sleep 0.05
  done
  if [[ $answered -ne 1 ]]; then
    echo "Xvfb does not answer on $DISPLAY" >&2
    return 1
  fi
  if [[ ${1:-} == unmanaged ]]; then
    return 0
  fi
  export XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
  cat >"$XDG_RUNTIME_DIR/session-bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
  # The window manager is ready when it has claimed the window manager selection. One that
  # died, or is not ready after 20 seconds on a busy machine, is started again.
  local ready=0 manager
  read -ra manager < <(window_manager_command "${1:-openbox}")
  for _ in 1 2 3; do
    "${manager[@]}" >/dev/null 2>&1 &
    manager_pid=$!
    for _ in $(seq 400); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        ready=1
        break 2
      fi
      kill -0 "$manager_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
  done
  if [[ $ready -ne 1 ]]; then
    echo "${manager[*]} did not start on $DISPLAY" >&2
    return 1
  fi
  export QT_QPA_PLATFORM=xcb
}

# The display goes first: a window manager ends when its display does, and so leaves the helpers
# it started (xfwm4's session bus) nothing to outlive it; one still running 10 s later is killed.
stop_x11_session() {
  kill ${xvfb_pid:-} 2>/dev/null
  wait ${xvfb_pid:-} 2>/dev/null
  if [[ -n ${manager_pid:-} ]]; then
    until_true 10 eval '! kill -0 "$manager_pid" 2>/dev/null' ||
      echo "the window manager did not end with its display; killed" >&2
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
  fi
  [[ -n ${XDG_RUNTIME_DIR:-} && $XDG_RUNTIME_DIR == /tmp/* ]] && rm -rf "$XDG_RUNTIME_DIR"
}

# wait_for_window NAME-PATTERN [SECONDS]: prints the id of the first visible window whose name
# matches, waiting up to SECONDS (10) for it.
wait_for_window() {
  local id
  for _ in $(seq $((${2:-10} * 20))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# wait_for_exit PID SECONDS: waits for the process and sets exit_status to its exit status;
# 124 after killing it on timeout.
wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_status=$?
      return 0
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit_status=124
}

# until_true SECONDS COMMAND...: runs the command every 50 ms until it succeeds; false when it
# never did within the time, however long each run took (the last run may end past it).
until_true() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.05
  done
}

client_size() {  # client_size WINDOW-ID: prints WIDTHxHEIGHT
  timeout 30 xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

has_client_size() { [[ $(client_size "$1") == "$2x$3" ]]; }

frame_extents() {  # frame_extents WINDOW-ID: prints LEFT RIGHT TOP BOTTOM, nothing before known
  timeout 30 xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,
}

outer_rect() {  # outer_rect WINDOW-ID: prints X Y WIDTH HEIGHT of the window with its frame
  local left right top bottom
  read -r left right top bottom < <(frame_extents "$1")
  timeout 30 xwininfo -id "$1" | awk -v l="${left:-0}" -v r="${right:-0}" -v t="${top:-0}" -v b="${bottom:-0}" '
    /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print x - l, y - t, w + l + r, h + t + b }'
}

has_outer_rect() { [[ $(outer_rect "$1") == "$2" ]]; }
rect_is_not() { [[ $(outer_rect "$1") != "$2" ]]; }

# MD5 of a screenshot area as 15-bit little-endian pixels: each 8-bit channel cut to its top
# five bits, which undoes the expansion of the frame's 5-bit channels on a 24-bit screen.
area_md5() {  # area_md5 WINDOW-ID WIDTH HEIGHT X Y
  timeout 20 import -window "$1" -crop "$2x$3+$4+$5" +repage -depth 8 rgb:- 2>/dev/null |
    perl -e 'binmode STDIN; binmode STDOUT; local $/; my $d = <STDIN>;
             for (my $i = 0; $i + 2 < length $d; $i += 3) {
               my ($r, $g, $b) = unpack "C3", substr($d, $i, 3);
               print pack "v", (($r >> 3) << 10) | (($g >> 3) << 5) | ($b >> 3);
             }' | md5sum | cut -d' ' -f1
}

# The 15-bit colour of one pixel of a window, read as area_md5 reads its pixels; nothing when the
# picture could not be taken.
pixel_word() {  # pixel_word WINDOW-ID X Y
  timeout 20 import -window "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- 2>/dev/null |
    od -An -tu1 | awk 'NF == 3 { print int($1 / 8) * 1024 + int($2 / 8) * 32 + int($3 / 8) }'
}

# The corrected outer rectangle of a drag of EDGE by DX, DY from X Y W H: the picture keeps the
# frame's proportions (frame_w x frame_h), the window's fixed parts (fixed_w x fixed_h: borders,
# caption, play bar, the view's last column and row) stay, and the window is never narrower than
# min_w. awk's %.0f rounds halves to even, as the player does.
expected_rect() {  # expected_rect EDGE X Y W H DX DY: the corrected outer rectangle
  awk -v e="$1" -v x="$2" -v y="$3" -v w="$4" -v h="$5" -v dx="$6" -v dy="$7" \
    -v fw="$frame_w" -v fh="$frame_h" -v xw="$fixed_w" -v xh="$fixed_h" -v mw="$min_w" 'BEGIN {
    ratio = fh / fw; angle = atan2(ratio, 1)
    # The picture shown now: the whole area when it has the frame'"'"'s proportions within a
    # pixel, else the largest of them within it.
    aw = w - xw; ah = h - xh
    hw = int((2 * aw * fh + fw) / (2 * fw))
    if (hw >= ah - 1 && hw <= ah + 1) { pw = aw; ph = ah }
    else if (hw < ah) { pw = aw; ph = hw < 1 ? 1 : hw }
    else { ph = ah; pw = int((2 * ah * fw + fh) / (2 * fh)); if (pw < 1) pw = 1; if (pw > aw) pw = aw }
    l = x; t = y; r = x + w; b = y + h
    if (e ~ /left/) l += dx; if (e ~ /right/) r += dx
    if (e ~ /top/) t += dy; if (e ~ /bottom/) b += dy
    pw += (r - l) - w; ph += (b - t) - h
    if (pw < 1) pw = 1; if (ph < 1) ph = 1
    if (e == "left" || e == "right") { nw = pw; nh = sprintf("%.0f", pw * ratio) + 0 }
    else if (e == "top" || e == "bottom") { nh = ph; nw = sprintf("%.0f", ph / ratio) + 0 }
    else {
      d = sqrt(pw * pw + ph * ph)
      nw = sprintf("%.0f", cos(angle) * d) + 0; nh = sprintf("%.0f", sin(angle) * d) + 0
    }
    ow = nw + xw; if (ow < mw) ow = mw; oh = nh + xh
    if (e ~ /left/) l = r - ow; else r = l + ow
    if (e ~ /top/) t = b - oh; else b = t + oh
    print l, t, r - l, b - t }'
}

# check_border_drags ID FRAME-W FRAME-H FIXED-W FIXED-H [MOVES]: drags every border and corner of
# the window with the mouse, in MOVES pointer moves (4 unless given), and checks that each ends
# where the locked proportions of the picture put it (see expected_rect; every drag grows the
# window, so the minimum width that matters is the one it starts at). A window corrected during
# the drag sees each move; one move keeps the rounding of one correction.
check_border_drags() {
  local id=$1 frame_w=$2 frame_h=$3 fixed_w=$4 fixed_h=$5 moves=${6:-4} min_w
  local edge dx dy x y w h grab_x grab_y want step
  read -r _ _ min_w _ < <(outer_rect "$id")
  for drag in "left -40 0" "right 40 0" "top 0 -30" "bottom 0 30" \
    "top-left -40 -20" "top-right 40 -20" "bottom-left -40 20" "bottom-right 40 20"; do
    read -r edge dx dy <<<"$drag"
    read -r x y w h < <(outer_rect "$id")
    grab_x=$((x + w / 2)); grab_y=$((y + h / 2))
    [[ $edge == *left* ]] && grab_x=$x
    [[ $edge == *right* ]] && grab_x=$((x + w - 1))
    [[ $edge == *top* ]] && grab_y=$y
    [[ $edge == *bottom* ]] && grab_y=$((y + h - 1))
    want=$(expected_rect "$edge" "$x" "$y" "$w" "$h" "$dx" "$dy")
    timeout 30 xdotool mousemove $grab_x $grab_y
    timeout 30 xdotool mousedown 1
    for step in $(seq "$moves"); do
      timeout 30 xdotool mousemove $((grab_x + dx * step / moves)) $((grab_y + dy * step / moves))
    done
    # The drag has reached the window once it has left its old rectangle.
    until_true 20 rect_is_not "$id" "$x $y $w $h" || fail "the $edge drag did not reach the window"
    timeout 30 xdotool mouseup 1
    timeout 30 xdotool mousemove 5 5
    until_true 20 has_outer_rect "$id" "$want" ||
      fail "the $edge drag from $x $y ${w}x$h ended at $(outer_rect "$id"), expected $want"
  done
}
