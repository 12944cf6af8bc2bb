#!/usr/bin/env bash
# Runs the tarvomi tool as a user would, in a temporary folder, and checks what it leaves.
# Usage: tool.sh PATH-TO-TARVOMI
set -uo pipefail

tarvomi=$(realpath "$1")
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen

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

# wrap and unwrap round-trip byte for byte, for Linux and Windows program files alike.
expect 0 "$tarvomi" wrap demo.kaf --player player.bin -o wrapped
cmp -s wrapped <(cat player.bin demo.kaf) || fail "wrap did not write the player and the stream"
[[ -x wrapped ]] || fail "the wrapped program file is not executable"
expect 0 "$tarvomi" unwrap wrapped -o unwrapped.kaf
cmp -s demo.kaf unwrapped.kaf || fail "unwrap did not give back the stream"
expect 0 "$tarvomi" wrap demo.kaf --player player.bin -o wrapped.exe
expect 0 "$tarvomi" unwrap wrapped.exe -o unwrapped-exe.kaf
cmp -s demo.kaf unwrapped-exe.kaf || fail "unwrap of a Windows program file did not give back the stream"
expect 1 "$tarvomi" wrap wrapped --player player.bin -o twice
contains err.txt "wrapped: not a bare stream"
expect 1 "$tarvomi" unwrap demo.kaf -o none.kaf
contains err.txt "demo.kaf: a bare stream already, not a program file"
expect 2 "$tarvomi" unwrap wrapped -o wrapped
expect 2 "$tarvomi" wrap demo.kaf -o copy.kaf
[[ ! -e twice && ! -e none.kaf && ! -e copy.kaf ]] || fail "a refused wrap or unwrap left a file"
# A page: the browser player with the stream inside, which info, extract and unwrap read as
# they read a program file (when the browser player was built beside the tool).
if [[ -f "$(dirname "$tarvomi")/tarvomi-player.html" ]]; then
  expect 0 "$tarvomi" wrap demo.kaf -o demo.html
  head -c 15 demo.html | grep -q '<!DOCTYPE html' || fail "wrap -o demo.html wrote no page"
  expect 0 "$tarvomi" info --json demo.html
  contains out.txt '"frameCount": 35'
  expect 0 "$tarvomi" unwrap demo.html -o from-page.kaf
  cmp -s demo.kaf from-page.kaf || fail "unwrap of a page did not give back the stream"
  mkdir -p page-frames kaf-frames
  expect 0 "$tarvomi" extract demo.html -o page-frames/f
  expect 0 "$tarvomi" extract demo.kaf -o kaf-frames/f
  diff -r page-frames kaf-frames >/dev/null || fail "extract of a page differs from the stream's"
  # demo and make write pages directly: the same stream inside as wrap puts there.
  expect 0 "$tarvomi" demo -o demo-page.html
  cmp -s demo.html demo-page.html || fail "demo -o NAME.html differs from wrap's page"
  expect 0 "$tarvomi" make -o made-page.html kaf-frames/f-1.jpg
  expect 0 "$tarvomi" unwrap made-page.html -o made-page.kaf
  expect 0 "$tarvomi" make -o made-bare.kaf kaf-frames/f-1.jpg
  cmp -s made-page.kaf made-bare.kaf || fail "make -o NAME.html holds another stream than make -o NAME.kaf"
  ls | grep -q '^\.tarvomi\|\.tmp' && fail "a page left a temporary file"
  # A damaged page says what is damaged, in info and extract as in unwrap.
  perl -0777 -pe 's/(data-compression="packed"[^>]*>.{2000}).*?<\/script>/$1<\/script>/s' demo.html >cut-page.html
  for command in "info" "extract -o cut" "unwrap -o cut.kaf"; do
    read -ra words <<<"$command"
    expect 1 "$tarvomi" "${words[0]}" cut-page.html "${words[@]:1}"
    contains err.txt "cut-page.html: the page's animation is cut short"
  done
  # A small page (in the form of earlier versions) whose text inflates to a gigabyte of zeros is
  # refused at its first bytes.
  python3 -c '
from base64 import b64encode
from sys import argv
from zlib import compressobj
z = compressobj(9)
data = b"".join(z.compress(bytes(1 << 20)) for _ in range(1024)) + z.flush()
page = open(argv[1], "rb").read()
start = page.index(b"data-compression=")
end = page.index(b"</script>", start)
open(argv[2], "wb").write(page[:start] + b"data-compression=\"deflate\">" + b64encode(data) +
                          page[end:])' demo.html zeros.html
  expect 1 /usr/bin/time -f '%M' -o zeros-memory.txt "$tarvomi" info zeros.html
  contains err.txt "zeros.html: the page's animation is not a stream that plays"
  (($(tail -n 1 zeros-memory.txt) < 200000)) || fail "info of a page of zeros took $(tail -n 1 zeros-memory.txt) KB"
fi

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
# The default source path is the file name alone: no folder of the maker's travels with it.
expect 0 "$tarvomi" make -o single.kaf "$work/red.png"
expect 0 "$tarvomi" info --json single.kaf
contains out.txt '"sourcePath": "red.png"'
# A source path with control characters reaches the terminal escaped.
expect 0 "$tarvomi" make -o escaped.kaf --source $'\e[31mred\nline' red.png
expect 0 "$tarvomi" info escaped.kaf
contains out.txt 'Source path:       \x1b[31mred\nline'
# The source path is stored in Windows-1252 and read back from it; what the code page lacks is
# stored as '?', and the tool says so.
expect 0 "$tarvomi" make -o cafe.kaf --source 'café €.png' red.png
[[ $(wc -c <err.txt) -eq 0 ]] || fail "a Windows-1252 source path drew a warning: $(cat err.txt)"
head -c 200 cafe.kaf | grep -qa $'caf\xe9 \x80.png' || fail "café €.png is not stored in Windows-1252"
expect 0 "$tarvomi" info cafe.kaf
contains out.txt 'Source path:       café €.png'
expect 0 "$tarvomi" make -o japan.kaf --source '日本.png' red.png
contains err.txt "stored as ??.png"
expect 0 "$tarvomi" info --json japan.kaf
contains out.txt '"sourcePath": "??.png"'
! grep -q $'\e' out.txt || fail "info printed an escape character raw"

# Pictures with alpha are composited over the background before they become 15 bits; opaque
# ones are unchanged. Each fixture is a PNG of 1 x 2 pixels of one RGBA value, 8 or 16 bits per
# channel, written here; the expected pixels are R G B of 5 bits over black and over #ff00ff
# (chosen inside their 5-bit steps, away from rounding edges).
rgba_png() {  # rgba_png FILE DEPTH R G B A
  perl -MCompress::Zlib -e '
    my ($file, $depth, @rgba) = @ARGV;
    sub chunk { my ($type, $data) = @_;
      return pack("N", length $data) . $type . $data . pack("N", crc32($type . $data)); }
    my $pixel = $depth == 8 ? pack("C4", @rgba) : pack("n4", @rgba);
    my $raw = ("\0" . $pixel) x 2;
    open my $out, ">:raw", $file or die;
    print $out "\x89PNG\r\n\x1a\n", chunk("IHDR", pack("NNC5", 1, 2, $depth, 6, 0, 0, 0)),
      chunk("IDAT", compress($raw)), chunk("IEND", "");' "$@"
}
word_md5() {  # word_md5 R G B: MD5 of two rgb555le pixels of that value
  perl -e 'print pack("v2", ($ARGV[0] << 10 | $ARGV[1] << 5 | $ARGV[2]) x 2)' "$@" | md5sum | cut -d' ' -f1
}
alpha_cases=(
  "opaque 8 200 100 50 255 25 12 6 25 12 6"
  "transparent-junk 8 255 255 255 0 0 0 0 31 0 31"
  "half-green 8 0 200 0 100 0 9 0 19 9 19"
  "deep-alpha 16 65535 0 32768 21588 10 0 5 31 0 26"
)
for case in "${alpha_cases[@]}"; do
  read -r name depth r g b a black_r black_g black_b magenta_r magenta_g magenta_b <<<"$case"
  rgba_png "$name.png" "$depth" "$r" "$g" "$b" "$a"
  for background in black '#ff00ff'; do
    expect 0 "$tarvomi" make -o "$name.kaf" --background "$background" "$name.png"
    got=$("$tarvomi" info --frames "$name.kaf" | sed -n 's/^Frame 0: //p')
    if [[ $background == black ]]; then
      want=$(word_md5 "$black_r" "$black_g" "$black_b")
    else
      want=$(word_md5 "$magenta_r" "$magenta_g" "$magenta_b")
    fi
    [[ $got == "$want" ]] || fail "$name over $background: the frame differs from the expected pixels"
  done
done
expect 2 "$tarvomi" make -o x.kaf --background no-such-colour red.png

# Names are bytes: one that is not UTF-8 is read and written as it is.
latin=$'caf\xe9'
cp small.kaf "$latin.kaf"
expect 0 "$tarvomi" info "$latin.kaf"
expect 0 "$tarvomi" make -o "$latin-made.kaf" red.png
[[ -f "$latin-made.kaf" ]] || fail "make did not write the name it was given: $(ls)"

# A picture over Qt's default 128 MB allocation limit is read.
convert -size 6000x6000 xc:'#00ff00' big.png
expect 0 "$tarvomi" make -o big.kaf big.png
rm -f big.png big.kaf

# A damaged animated GIF is refused wherever it is cut, also right behind a whole frame.
convert -delay 10 red.png gradient.png white.bmp grey.jpg red.png gradient.png long.gif
size=$(stat -c %s long.gif)
accepted=()
for ((cut = 20; cut < size; cut += 37)); do
  head -c $cut long.gif >cut.gif
  "$tarvomi" make -o cut.kaf cut.gif 2>/dev/null && accepted+=($cut)
  [[ ! -e cut.kaf ]] || { fail "a cut GIF left cut.kaf behind"; rm -f cut.kaf; }
done
head -c $((size - 1)) long.gif >cut.gif
"$tarvomi" make -o cut.kaf cut.gif 2>/dev/null && accepted+=($((size - 1)))
[[ ${#accepted[@]} -eq 0 ]] || fail "GIFs cut at ${accepted[*]} of $size bytes were accepted"
expect 1 "$tarvomi" make -o cut.kaf cut.gif
contains err.txt "cut.gif: the file ends after frame 6"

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
[[ -z $(find . -name '*refused.kaf*') ]] || fail "a temporary file was left behind"
expect 1 "$tarvomi" make -o no-such-folder/out.kaf red.png
contains err.txt "no-such-folder/out.kaf: no-such-folder does not exist"
# An output that names an input is refused, and the input stays as it was.
cp red.png f001.png
cp gradient.png f002.png
expect 2 "$tarvomi" make -o f002.png f001.png f002.png
cmp -s f002.png gradient.png || fail "make replaced one of its inputs"
# Anything but a regular file is refused before it is opened for reading: a pipe would hang.
mkfifo pipe.png pipe.kaf
expect 1 timeout 20 "$tarvomi" make -o fifo.kaf pipe.png
contains err.txt "pipe.png: not a regular file"
expect 1 timeout 20 "$tarvomi" info pipe.kaf
contains err.txt "pipe.kaf: not a regular file"
# A player is taken only as a regular file of a padded player's length.
expect 1 timeout 20 "$tarvomi" make -o from-zero red.png --player /dev/zero
contains err.txt "/dev/zero: not a regular file"
head -c 2000000 /dev/zero >long-player
expect 1 "$tarvomi" make -o from-long red.png --player long-player
contains err.txt "long-player: the player has 2000000 bytes"
# Without --player the tool takes the player beside itself or, as installed, from lib/tarvomi;
# a name ending in .exe takes the Windows player.
mkdir -p installed/bin installed/lib/tarvomi
cp "$tarvomi" installed/bin/
head -c 655360 /dev/zero >installed/lib/tarvomi/tarvomi-player.exe
printf 'W' | dd of=installed/lib/tarvomi/tarvomi-player.exe conv=notrunc status=none
expect 0 installed/bin/tarvomi demo --frames 2 -o windows.EXE
cmp -s <(head -c 655360 windows.EXE) installed/lib/tarvomi/tarvomi-player.exe ||
  fail "the Windows program file does not start with the installed Windows player"
expect 1 installed/bin/tarvomi demo --frames 2 -o linux-program
contains err.txt "installed/bin/tarvomi-player"
# Failures name the system's cause.
expect 1 "$tarvomi" demo -o /dev/full --player player.bin
contains err.txt "/dev/full: No space left on device"

# --- make from videos, through FFmpeg's libraries -------------------------------------------
# The frames are the pixels ffmpeg itself makes of the video as rgb555le, at its size and scaled.
ffmpeg -loglevel error -f lavfi -i testsrc2=size=96x64:rate=10 -t 1 -pix_fmt yuv420p clip.mp4
ffmpeg_sums() { ffmpeg -loglevel error -i clip.mp4 "$@" -f framemd5 -pix_fmt rgb555le - | grep -v '^#' | awk -F', ' '{ print $NF }'; }
expect 0 "$tarvomi" make clip.mp4 -o clip.kaf
[[ $(frame_sums clip.kaf) == "$(ffmpeg_sums)" && $(frame_sums clip.kaf | wc -l) == 10 ]] ||
  fail "make from a video made other frames than ffmpeg"
expect 0 "$tarvomi" make clip.mp4 --size 48x32 -o scaled.kaf
[[ $(frame_sums scaled.kaf) == "$(ffmpeg_sums -s 48x32)" ]] || fail "--size scaled otherwise than ffmpeg"
expect 0 "$tarvomi" make clip.mp4 --fps 5 -o slower.kaf
[[ $(frame_sums slower.kaf | wc -l) == 5 ]] || fail "--fps 5 of a 1-second video did not give 5 frames"
expect 0 "$tarvomi" make clip.mp4 --start 0.5 --duration 0.3 -o part.kaf
[[ $(frame_sums part.kaf) == "$(ffmpeg_sums | sed -n '6,8p')" ]] || fail "--start and --duration took other frames"
# An animated PNG goes through FFmpeg's libraries (Qt reads only its first picture); its 8-bit
# colours become the same 15-bit pixels as the same pictures read through Qt.
ffmpeg -loglevel error -i anim.gif -plays 0 -f apng animated.png
expect 0 "$tarvomi" make animated.png -o apng.kaf
expect 0 "$tarvomi" make red.png gradient.png red.png -o stills.kaf
[[ $(frame_sums apng.kaf) == "$(frame_sums stills.kaf)" && $(frame_sums apng.kaf | wc -l) == 3 ]] ||
  fail "an animated PNG through FFmpeg gave other pixels than its pictures through Qt"
# Transparent pixels of an animated PNG show the background, as those of a picture read by Qt.
convert -size 17x9 xc:'rgba(255,0,0,0.4)' translucent.png
ffmpeg -loglevel error -loop 1 -i translucent.png -frames:v 2 -pix_fmt rgba -plays 0 -f apng translucent-animated.png
expect 0 "$tarvomi" make translucent-animated.png --background white -o translucent-apng.kaf
expect 0 "$tarvomi" make translucent.png translucent.png --background white -o translucent-stills.kaf
[[ $(frame_sums translucent-apng.kaf) == "$(frame_sums translucent-stills.kaf)" ]] ||
  fail "transparent pixels of an animated PNG show otherwise than those of a picture read by Qt"
# A cut video, or a file that is no picture at all, makes nothing.
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -movflags +faststart whole.mp4
head -c $(($(stat -c %s whole.mp4) / 2)) whole.mp4 >cut.mp4
expect 1 "$tarvomi" make cut.mp4 -o cut.kaf
contains err.txt "cut.mp4: "
echo "not a picture" >words.txt
expect 1 "$tarvomi" make words.txt -o words.kaf
contains err.txt "words.txt: not an image or a video"
[[ ! -e cut.kaf && ! -e words.kaf ]] || fail "a refused video left an animation file"
expect 2 "$tarvomi" make clip.mp4 --fps 0 -o none.kaf
expect 2 "$tarvomi" make clip.mp4 --size 0x5 -o none.kaf

# --- info on files that hold no acceptable stream --------------------------------------------
head -c 1000 /dev/urandom >noise.bin
expect 1 "$tarvomi" info noise.bin
contains err.txt "noise.bin"
expect 1 "$tarvomi" info missing.kaf
contains err.txt "missing.kaf"
head -c 300 demo.kaf >cut.kaf
expect 1 "$tarvomi" info cut.kaf
contains err.txt "too short"

# A memory limit bounds what is kept decoded, not which frames play: frames stay coded and are
# decoded one at a time (a 320 x 240 frame takes 152 KiB), so a limit of two frames reads and
# writes all 36; only a limit below one frame refuses the animation.
expect 0 "$tarvomi" info --json --frames --memory-limit 300K demo.kaf
contains out.txt '"loadEnd": "complete"'
contains out.txt '"frameCount": 35'
contains out.txt '"index": 35'
expect 1 "$tarvomi" info --memory-limit 100K demo.kaf
contains err.txt "demo.kaf: not enough memory for one decoded frame"
expect 2 "$tarvomi" info --memory-limit lots demo.kaf
mkdir -p budget unlimited
expect 0 "$tarvomi" extract --memory-limit 300K demo.kaf -o budget/f --format bmp
expect 0 "$tarvomi" extract demo.kaf -o unlimited/f --format bmp
(($(ls budget | wc -l) == 36)) || fail "extract within 300K wrote $(ls budget | wc -l) files"
diff -r budget unlimited >/dev/null || fail "extract within 300K wrote other frames"

# A bare stream of 600 to 700 KB holds its trailer inside the window where player files carry
# their stream; it is still read as the bare stream it is.
expect 0 "$tarvomi" demo -o window.kaf --size 320x240 --frames 11
window_size=$(stat -c %s window.kaf)
((window_size > 600000 && window_size < 700000)) || fail "window.kaf has $window_size bytes"
expect 0 "$tarvomi" info --json window.kaf
contains out.txt '"offset": -1'
contains out.txt '"frameCount": 10'
mkdir -p window-frames
expect 0 "$tarvomi" extract window.kaf -o window-frames/w --format bmp
[[ $(ls window-frames | wc -l) -eq 11 ]] || fail "extract wrote $(ls window-frames | wc -l) of 11 frames"

# A stream that breaks off inside frame 3: frames 0 to 2 play, and only they are exported; both
# commands say on stderr where loading ended.
expect 0 "$tarvomi" demo -o five.kaf --size 40x30 --frames 5
cut_at=
for ((cut = $(stat -c %s five.kaf) - 162; cut > 400; cut -= 25)); do
  head -c $cut five.kaf >five-cut.kaf
  if "$tarvomi" info --json five-cut.kaf 2>/dev/null | grep -q '"failedFrame": 3'; then
    cut_at=$cut
    break
  fi
done
[[ -n $cut_at ]] || fail "no cut of five.kaf ends loading inside frame 3"
expect 0 "$tarvomi" info --json five-cut.kaf
contains out.txt '"loadEnd": "data-ended"'
contains out.txt '"frameCount": 2'
contains err.txt "loading ended at frame 3: the stream ends inside the frame; frames 0 to 2 play"
mkdir -p five-frames
expect 3 "$tarvomi" extract five-cut.kaf -o five-frames/f
[[ $(ls five-frames) == $'f-1.jpg\nf-2.jpg\nf-3.jpg' ]] || fail "extract of a cut stream wrote: $(ls five-frames)"
contains err.txt "loading ended at frame 3"

# --- extract ---------------------------------------------------------------------------------
mkdir -p frames
expect 0 "$tarvomi" extract small.kaf -o frames/shot.png
[[ $(ls frames) == $'shot-1.jpg\nshot-2.jpg\nshot-3.jpg\nshot-4.jpg' ]] || fail "extract wrote: $(ls frames)"
expect 0 "$tarvomi" extract program --format bmp -o frames/shot
[[ $(stat -c %s frames/shot-4.bmp) -eq $((54 + 8 * 2)) ]] || fail "a 3 x 2 bitmap file is not 70 bytes"
printf 'x' >not-a-folder
expect 1 "$tarvomi" extract small.kaf -o not-a-folder/shot
[[ $(wc -l <err.txt) -eq 1 ]] || fail "a folder that is a file gave more than one error: $(cat err.txt)"
contains err.txt "not-a-folder is not a folder"
expect 1 "$tarvomi" extract demo.kaf -o missing-folder/x
[[ $(wc -l <err.txt) -eq 1 ]] || fail "a missing folder gave more than one error: $(cat err.txt)"
contains err.txt "missing-folder does not exist"
# The first file that cannot be written is named, once, and ends the series.
mkdir -p locked/shot-2.jpg
expect 1 "$tarvomi" extract small.kaf -o locked/shot
contains err.txt "locked/shot-2.jpg"
[[ $(wc -l <err.txt) -eq 1 ]] || fail "a file that cannot be written gave more than one error: $(cat err.txt)"
[[ -f locked/shot-1.jpg && ! -e locked/shot-3.jpg ]] || fail "the series went on after a failed file: $(ls locked)"
# A full disk (here a file size limit below one file) fails the first file with one message.
mkdir -p full
(trap '' XFSZ; ulimit -f 2; "$tarvomi" extract demo.kaf --format bmp -o full/f >out.txt 2>err.txt)
[[ $? -eq 1 ]] || fail "extract onto a full disk did not fail"
[[ $(wc -l <err.txt) -eq 1 ]] || fail "extract onto a full disk gave $(wc -l <err.txt) lines: $(head -c 600 err.txt)"
contains err.txt "full/f-1.bmp"
[[ -z $(ls full) ]] || fail "extract onto a full disk left $(ls full)"
# Numbers padded to sort in frame order: extract and make again give the same frames.
mkdir -p padded
expect 0 "$tarvomi" extract demo.kaf -o padded/f --format bmp --digits 3
[[ $(ls padded | head -n 2) == $'f-001.bmp\nf-002.bmp' ]] || fail "--digits 3 wrote: $(ls padded | head -n 2)"
expect 0 "$tarvomi" make -o again-from-files.kaf padded/f-*.bmp
"$tarvomi" info --frames demo.kaf | grep '^Frame' >sums-demo.txt
"$tarvomi" info --frames again-from-files.kaf | grep '^Frame' >sums-again.txt
cmp -s sums-demo.txt sums-again.txt || fail "extract --digits then make changed the frames"
# A numbered name that would replace the animation itself is refused before anything is written.
cp small.kaf anim-2.bmp
expect 2 "$tarvomi" extract anim-2.bmp -o anim --format bmp
[[ ! -e anim-1.bmp ]] || fail "extract wrote files although one would replace its input"
cmp -s small.kaf anim-2.bmp || fail "extract replaced its own input"

# A failed write keeps the old files: none is emptied, cut short or removed (here the disk is
# "full" through a file size limit of 100 KB; each bitmap of the demo is 150 KB).
mkdir -p kept
for n in 1 2 3; do echo "old $n" >kept/shot-$n.bmp; done
(ulimit -f 100; "$tarvomi" extract demo.kaf -o kept/shot --format bmp >out.txt 2>err.txt)
status=$?
[[ $status -eq 1 ]] || fail "extract past the file size limit exited $status, expected 1"
for n in 1 2 3; do
  [[ $(cat kept/shot-$n.bmp) == "old $n" ]] || fail "kept/shot-$n.bmp was changed by a failed write"
done
[[ $(ls -A kept | wc -l) -eq 3 ]] || fail "a failed export left files behind: $(ls -A kept)"
contains err.txt "File too large"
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
expect 2 "$tarvomi" demo -o x.kaf --frames 99999999999
contains err.txt "--frames takes a whole number from 1 to 2147483647"
expect 2 "$tarvomi" demo -o x.kaf --size 40000x10
expect 2 "$tarvomi" demo -o x.kaf --size 0x5
expect 2 "$tarvomi" extract demo.kaf -o x --digits many
expect 2 "$tarvomi" info --bogus demo.kaf
expect 2 "$tarvomi" info
declare -A synopsis=([make]="INPUT..." [demo]="" [info]="FILE" [extract]="FILE" [play]="FILE"
  [wrap]="FILE.kaf" [unwrap]="PROGRAM|PAGE")
for command in make demo info extract play wrap unwrap; do
  expect 0 "$tarvomi" "$command" --help
  wanted="Usage: tarvomi $command [options]${synopsis[$command]:+ ${synopsis[$command]}}"
  [[ $(head -n 1 out.txt) == "$wanted" ]] || fail "$command --help begins '$(head -n 1 out.txt)', expected '$wanted'"
done
expect 0 "$tarvomi" --version
[[ $(cat out.txt) =~ ^tarvomi\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$(cat out.txt)'"

finish tool
