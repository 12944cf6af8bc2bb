# A long animation whose decoded frames would take far more memory than a player holds:
# 3000 flat frames of 960 x 540 (3.1 GB decoded, 9 MB coded; flat_frames.py), played at a
# pause of 0. A player plays it from its codes: stopped near the end, Step shows the last frame
# ("Frame L/L"), and the player's peak resident memory stays below a tenth of the decoded frames.
# Sourced by the players' tests after x11_session.sh and checks.sh, which define these hooks:
#   long_pixel                 prints the 15-bit colour at the view's centre (frame k is k + 1)
#   long_press_escape          presses Escape in the player's window
#   long_click_button LEFT DX  clicks the play-bar button at page position LEFT, DX pixels right
#                              of its centre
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

# check_long_animation STEP-LEFT PLAY-LEFT: the checks above, on the started player.
check_long_animation() {
  local step_left=$1 play_left=$2 last=$((long_frames - 1)) shown=-1 halted="" n playing_step
  near_end() { shown=$(long_frame); ((shown >= last - 100 && shown < last)); }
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
    ((shown >= last - 100)) && { halted=1; break; }
    long_click_button "$play_left" 0  # it ran on past its end: play again from frame 0
  done
  [[ -n $halted ]] || { fail "the long animation never halted near its end"; return; }
  # One click a step, each a few pixels from the one before, so that no two make a double click.
  for ((n = shown; n < last; ++n)); do
    long_click_button "$step_left" $((n % 2 ? 6 : -6))
  done
  until_true 30 shows_last ||
    fail "after Step the long animation shows frame $shown, expected its last frame $last"
  local peak decoded_kib=$((long_frames * long_width * long_height * 2 / 1024))
  peak=$(long_peak_kib)
  ((${peak:-0} > 0 && peak * 10 < decoded_kib)) ||
    fail "playing the long animation took ${peak:-no} KiB at its peak, not below a tenth of its $decoded_kib KiB of decoded frames"
}
