# A long animation whose decoded frames would take far more memory than a player holds:
# 3000 flat frames of 960 x 540 (3.1 GB decoded, 9 MB coded; flat_frames.py), played at a
# pause of 0. A player plays it from its codes: stopped near the end, Step shows the last frame
# ("Frame L/L"), and the player's peak resident memory stays below a tenth of the decoded frames.
# Sourced by the players' tests after x11_session.sh and checks.sh, which define these hooks:
#   long_pixel                 prints the 15-bit colour at the view's centre (frame k is k + 1)
#   long_press_escape          presses Escape in the player's window
#   long_button_point LEFT DX  prints the window-relative point (X Y) DX pixels right of the
#                              centre of the play-bar button at page position LEFT
#   long_peak_kib              prints the player process's peak resident memory in KiB
#   long_button_md5 LEFT       prints the MD5 of the play-bar button at page position LEFT
long_width=960
long_height=540
long_frames=3000

# make_long_animation OUT [WRAP-OPTIONS...]: writes the program file OUT.
make_long_animation() {
  "$tarvomi" demo --size ${long_width}x${long_height} --frames 1 -o long-template.kaf >/dev/null &&
    timeout 120 python3 "$here/flat_frames.py" long-template.kaf $long_frames long.kaf &&
    timeout 120 "$tarvomi" wrap --pause 0 "${@:2}" -o "$1" long.kaf >/dev/null
}

long_frame() {  # the index of the frame the view shows; -1 for none
  local colour
  colour=$(long_pixel)
  echo $((${colour:-0} - 1))
}

# long_click LEFT COUNT: clicks the button at page position LEFT COUNT times, a hundred clicks to
# an xdotool call, each a few pixels from the one before, so that no two make a double click.
# A player may miss a click that comes at once after a move (Qt does, now and then), never
# count one twice: whoever clicks toward a frame looks again and clicks what is missing.
long_click() {
  local left=$1 count=$2 n point
  while ((count > 0)); do
    local chain=()
    for ((n = 0; n < count && n < 100; ++n)); do
      read -ra point < <(long_button_point "$left" $((n % 2 ? 6 : -6)))
      chain+=(mousemove --window "$id" "${point[@]}" click --delay 0 1 sleep 0.03)
    done
    timeout 60 xdotool "${chain[@]}"
    count=$((count - n))
  done
}

# check_long_animation STEP-LEFT PLAY-LEFT: the checks above, on the started player.
# Playback at pause 0 runs hundreds of frames a second, and a look at the view and the Escape
# after it take a while on a busy machine: the player is stopped anywhere in the last third,
# which it cannot run past in that while, and Step goes on from there to the last frame.
check_long_animation() {
  local step_left=$1 play_left=$2 last=$((long_frames - 1)) shown=-1 halted="" playing_step
  local window=$((long_frames / 3))
  near_end() { shown=$(long_frame); ((shown >= last - window && shown < last)); }
  # Halted once Step is drawn enabled (it is disabled while the animation plays).
  step_enabled() { [[ $(long_button_md5 "$step_left") != "$playing_step" ]]; }
  shows_a_frame_now() { shown=$(long_frame); ((shown >= 0)); }
  shows_last() { shown=$(long_frame); [[ $shown == "$last" ]]; }
  for _ in 1 2 3 4 5; do
    until_true 120 near_end ||
      { fail "the long animation showed no frame near its end (last seen: frame $shown)"; return; }
    playing_step=$(long_button_md5 "$step_left")  # it plays: Step is drawn disabled
    long_press_escape
    until_true 20 step_enabled || { fail "the long animation did not halt on Escape"; return; }
    until_true 20 shows_a_frame_now || { fail "the halted long animation shows no frame"; return; }
    ((shown >= last - window)) && { halted=1; break; }
    long_click "$play_left" 1  # it ran on past its end: play again from frame 0
  done
  [[ -n $halted ]] ||
    { fail "the long animation never halted in its last $window frames (last: frame $shown)"; return; }
  # Step to the last frame. Clicks a player missed are clicked again, once the view has stopped
  # moving (two looks alike), so that no click is made twice.
  steps_to_last() {
    local before=$shown
    shown=$(long_frame)
    [[ $shown == "$last" ]] && return 0
    [[ $shown == "$before" ]] && ((shown >= 0)) && long_click "$step_left" $((last - shown))
    return 1
  }
  until_true 180 steps_to_last ||
    fail "after Step the long animation shows frame $shown, expected its last frame $last"
  local peak decoded_kib=$((long_frames * long_width * long_height * 2 / 1024))
  peak=$(long_peak_kib)
  ((${peak:-0} > 0 && peak * 10 < decoded_kib)) ||
    fail "playing the long animation took ${peak:-no} KiB at its peak, not below a tenth of its $decoded_kib KiB of decoded frames"
}
