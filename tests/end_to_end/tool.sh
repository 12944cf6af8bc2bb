#!/usr/bin/env bash
# Runs the tarvomi tool as a user would, in a temporary folder, and checks what it leaves.
# Usage: tool.sh PATH-TO-TARVOMI
set -uo pipefail

tarvomi=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect STATUS COMMAND...: runs the command, keeps its output in out.txt and err.txt.
expect() {
  local wanted=$1
  shift
  "$@" >out.txt 2>err.txt
  local status=$?
  if [[ $status -ne $wanted ]]; then
    fail "'$*' exited $status, expected $wanted; stderr: $(cat err.txt)"
  fi
}

contains() {  # contains FILE TEXT
  grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 600 "$1")"
}

# --- demo and info ---------------------------------------------------------------------------
expect 0 "$tarvomi" demo -o demo.kaf
expect 0 "$tarvomi" info --json demo.kaf
for field in '"offset": -1' '"accepted": true' '"signature": "KORVELD-ANIMATION-FILE-0"' \
  '"formatVersion": 7006' '"frameWidth": 320' '"frameHeight": 240' '"declaredFrameCount": 35' \
  '"frameCount": 35' '"cycleMode": 1'; do
  contains out.txt "$field"
done
expect 0 "$tarvomi" demo -o again.kaf
cmp -s demo.kaf again.kaf || fail "the demo is not the same twice"
expect 0 "$tarvomi" demo --size 3x2 --frames 4 --ping-pong -o small.kaf
expect 0 "$tarvomi" info small.kaf
contains out.txt "Frame size:        3 x 2"
contains out.txt "ping-pong (0)"

# A stream behind a player-sized prefix is found at its offset.
head -c 655360 /dev/zero >player.bin
cat player.bin small.kaf >program
expect 0 "$tarvomi" info --json --frames program
contains out.txt '"offset": 655360'
[[ $(grep -c '"md5"' out.txt) -eq 4 ]] || fail "--frames does not list 4 frames"

# --- make ------------------------------------------------------------------------------------
convert -size 17x9 xc:'#ff0000' red.png
convert -size 17x9 gradient:'#00ff00-#0000ff' gradient.png
convert -size 17x9 xc:'#ffffff' white.bmp
convert -size 17x9 xc:'#808080' grey.jpg
convert -delay 10 red.png gradient.png red.png anim.gif
expect 0 "$tarvomi" make -o made.kaf --source 'C:\Work\balls.dat' red.png gradient.png white.bmp grey.jpg anim.gif
expect 0 "$tarvomi" info --json --frames made.kaf
contains out.txt '"frameCount": 6'
contains out.txt '"sourcePath": "C:\\Work\\balls.dat"'
mapfile -t sums < <(grep -o '"md5": "[0-9a-f]*"' out.txt | cut -d'"' -f4)
[[ ${sums[0]} == "${sums[4]}" && ${sums[0]} == "${sums[6]}" ]] || fail "GIF frames differ from the PNG they came from"
[[ ${sums[0]} != "${sums[1]}" && ${sums[2]} != "${sums[3]}" ]] || fail "different images gave equal frames"
# rgb555 of pure red, 17 x 9 pixels, little-endian: 00 7C repeated.
red=$(for ((i = 0; i < 17 * 9; i++)); do printf '\x00\x7c'; done | md5sum | cut -d' ' -f1)
[[ ${sums[0]} == "$red" ]] || fail "frame 0 is not pure 15-bit red"
expect 0 "$tarvomi" make --ping-pong -o single.kaf red.png
expect 0 "$tarvomi" info --json single.kaf
contains out.txt '"sourcePath": "red.png"'
contains out.txt '"cycleMode": 0'

# --- make refuses bad input and leaves nothing behind ----------------------------------------
convert -size 16x9 xc:'#ff0000' other-size.png
convert -size 5x1 xc:'#ff0000' one-line.png
printf 'not an image' >broken.png
check_refused() {  # check_refused TEXT ARGUMENTS...
  local text=$1
  shift
  expect 1 "$tarvomi" make -o refused.kaf "$@"
  contains err.txt "$text"
  [[ ! -e refused.kaf ]] || fail "make $* left refused.kaf behind"
}
check_refused "other-size.png" red.png other-size.png
check_refused "broken.png" red.png broken.png
check_refused "missing.png" red.png missing.png
check_refused "one-line.png" one-line.png
[[ -z $(find . -name 'refused.kaf*') ]] || fail "a temporary file was left behind"
expect 1 "$tarvomi" make -o no-such-folder/out.kaf red.png
contains err.txt "no-such-folder/out.kaf"

# --- info on files that hold no acceptable stream --------------------------------------------
head -c 1000 /dev/urandom >noise.bin
expect 1 "$tarvomi" info noise.bin
contains err.txt "noise.bin"
expect 1 "$tarvomi" info missing.kaf
contains err.txt "missing.kaf"
head -c 300 demo.kaf >cut.kaf
expect 1 "$tarvomi" info cut.kaf
contains err.txt "too short"

# --- extract ---------------------------------------------------------------------------------
mkdir -p frames
expect 0 "$tarvomi" extract small.kaf -o frames/shot.png
[[ $(ls frames) == $'shot-1.jpg\nshot-2.jpg\nshot-3.jpg\nshot-4.jpg' ]] || fail "extract wrote: $(ls frames)"
expect 0 "$tarvomi" extract program --format bmp -o frames/shot
[[ $(stat -c %s frames/shot-4.bmp) -eq $((54 + 8 * 2)) ]] || fail "a 3 x 2 bitmap file is not 70 bytes"
printf 'x' >not-a-folder
expect 1 "$tarvomi" extract small.kaf -o not-a-folder/shot
[[ $(grep -c 'not-a-folder/shot-[1-4].jpg' err.txt) -eq 4 ]] || fail "not every failed file was named: $(cat err.txt)"
expect 2 "$tarvomi" extract small.kaf -o frames/.jpg
expect 2 "$tarvomi" extract small.kaf -o frames/x --format gif
expect 1 "$tarvomi" extract noise.bin -o frames/x
expect 0 "$tarvomi" extract --help

# --- usage -----------------------------------------------------------------------------------
expect 2 "$tarvomi"
expect 2 "$tarvomi" frobnicate
expect 2 "$tarvomi" make red.png
expect 2 "$tarvomi" make -o x.kaf
expect 2 "$tarvomi" demo -o x.kaf --size 10by10
expect 2 "$tarvomi" demo -o x.kaf --frames 0
expect 1 "$tarvomi" demo -o x.kaf --size 40000x10
expect 2 "$tarvomi" info --bogus demo.kaf
expect 2 "$tarvomi" info
for command in make demo info; do
  expect 0 "$tarvomi" "$command" --help
  contains out.txt "Usage"
done

if [[ $failures -ne 0 ]]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "tool end-to-end: all checks passed"
