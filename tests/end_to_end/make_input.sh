#!/usr/bin/env bash
# Runs `tarvomi make` on the videos and pictures users give it, ordinary and hostile, and on
# the signals that end it. The frames must be the pixels ffmpeg itself makes of a video; damaged
# input, files that name other files and gaps in time must make nothing.
# Usage: make_input.sh PATH-TO-TARVOMI
set -uo pipefail

tarvomi=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen

encode() { ffmpeg -loglevel error -y "$@" </dev/null || fail "ffmpeg $* failed"; }
ffmpeg_sums() {  # ffmpeg_sums VIDEO [OPTIONS]: the MD5 of each frame ffmpeg makes as rgb555le
  local video=$1
  shift
  ffmpeg -loglevel error -i "$video" "$@" -an -f framemd5 -pix_fmt rgb555le - | grep -v '^#' | awk -F', ' '{ print $NF }'
}
# same_as_ffmpeg VIDEO [MAKE OPTIONS] [-- FFMPEG OPTIONS]: make's frames equal ffmpeg's.
same_as_ffmpeg() {
  local video=$1
  shift
  local make=() ff=()
  while (($#)) && [[ $1 != -- ]]; do make+=("$1"); shift; done
  (($#)) && shift
  ff=("$@")
  expect 0 "$tarvomi" make "$video" "${make[@]}" -o same.kaf
  local ours theirs
  ours=$(frame_sums same.kaf)
  theirs=$(ffmpeg_sums "$video" "${ff[@]}")
  [[ -n $ours && $ours == "$theirs" ]] ||
    fail "make $video ${make[*]}: $(wc -l <<<"$ours") frames, ffmpeg $(wc -l <<<"$theirs"); they differ"
  rm -f same.kaf
}

src=(-f lavfi -i testsrc2=size=320x240:rate=25)

# --- sizes that are no multiple of the scaler's block, and 4:4:4 pictures of odd width -------
# (libswscale writes past the end of a line it was not given padding for)
encode "${src[@]}" -t 0.4 -pix_fmt yuv420p plain.mp4
for size in 321x180 427x240 319x240 1279x720; do
  same_as_ffmpeg plain.mp4 --size "$size" -- -s "$size"
done
encode -f lavfi -i testsrc2=size=321x181:rate=25 -t 0.4 -pix_fmt yuv444p odd444.mp4
same_as_ffmpeg odd444.mp4

# --- colours: the stream's own matrix and range -----------------------------------------------
encode "${src[@]}" -t 0.4 -vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709 \
  -color_primaries bt709 -color_trc bt709 bt709.mp4
encode "${src[@]}" -t 0.4 -vf scale=out_range=full -pix_fmt yuv420p -color_range pc -c:v libvpx-vp9 \
  -deadline realtime full-range.webm
encode "${src[@]}" -t 0.4 -pix_fmt yuv420p -color_range tv -c:v libvpx-vp9 -deadline realtime \
  limited.webm
for video in bt709.mp4 full-range.webm limited.webm; do
  same_as_ffmpeg "$video"
done

# --- rotation: turned upright as ffmpeg turns it, or kept as stored ----------------------------
for angle in 90 180 270; do
  encode -i plain.mp4 -c copy -metadata:s:v:0 rotate=$angle rotated-$angle.mp4
  same_as_ffmpeg rotated-$angle.mp4
done
expect 0 "$tarvomi" make rotated-90.mp4 -o upright.kaf
expect 0 "$tarvomi" info upright.kaf
contains out.txt "Frame size:        240 x 320"
expect 0 "$tarvomi" make rotated-90.mp4 --no-autorotate -o stored.kaf
expect 0 "$tarvomi" info stored.kaf
contains out.txt "Frame size:        320 x 240"

# --- --fps in exact time ------------------------------------------------------------------------
encode "${src[@]}" -t 2 -pix_fmt yuv420p two-seconds.mp4
# At the video's own rate every picture is taken once: none doubled, none dropped.
same_as_ffmpeg two-seconds.mp4 --fps 25
expect 0 "$tarvomi" make two-seconds.mp4 --fps 30000/1001 -o ntsc.kaf
[[ $(frame_sums ntsc.kaf | wc -l) -eq 60 ]] || fail "--fps 30000/1001 over 2 s gave $(frame_sums ntsc.kaf | wc -l) frames, not 60"
# Frame n shows the last picture at or before START + n / RATE: at 12.5 a second from 0.5 s,
# pictures 12, 14, 16 and 18 (counted from 0) of the 25 a second.
expect 0 "$tarvomi" make two-seconds.mp4 --fps 12.5 --start 00:00.5 --duration 0.32 -o resampled.kaf
[[ $(frame_sums resampled.kaf) == "$(ffmpeg_sums two-seconds.mp4 | sed -n '13p;15p;17p;19p')" ]] ||
  fail "--fps 12.5 --start 00:00.5 took other pictures than those at 0.5, 0.58, 0.66 and 0.74 s"
for bad in 0 -5 1/0 1001 abc 25/ "" 1e3; do
  expect 2 "$tarvomi" make two-seconds.mp4 --fps "$bad" -o none.kaf
done
for bad in 1:60 -1 1.1234567891 "" 1:2:3:4; do
  expect 2 "$tarvomi" make two-seconds.mp4 --start "$bad" -o none.kaf
done
[[ ! -e none.kaf ]] || fail "a refused option left none.kaf"

# --- cut or damaged files make nothing -----------------------------------------------------------
encode "${src[@]}" -t 2 -c:v libvpx-vp9 -deadline realtime -b:v 300k whole.webm
encode "${src[@]}" -t 2 -pix_fmt yuv420p whole.mkv
encode "${src[@]}" -t 2 -pix_fmt yuv420p whole.ts
encode "${src[@]}" -t 1 -pix_fmt yuv420p whole.y4m
encode "${src[@]}" -t 2 -c:v mpeg4 whole.avi
convert -size 64x48 plasma:fractal -seed 1 picture.jpg 2>/dev/null || convert -size 64x48 gradient:red-blue picture.jpg
convert -size 64x48 gradient:red-blue picture.bmp
half() { head -c $(($(stat -c %s "$1") / 2)) "$1" >"$2"; }
garbage_in_middle() {
  local size
  size=$(stat -c %s "$1")
  { head -c $((size / 2)) "$1"; head -c 2048 /dev/urandom; tail -c +$((size / 2 + 2049)) "$1"; } >"$2"
}
for whole in whole.webm whole.mkv whole.ts whole.y4m whole.avi picture.bmp; do
  expect 0 "$tarvomi" make "$whole" -o whole.kaf
  half "$whole" "cut-$whole"
done
garbage_in_middle whole.webm garbage.webm
garbage_in_middle whole.avi garbage.avi
head -c 700 picture.jpg >cut-picture.jpg
for damaged in cut-whole.webm cut-whole.mkv cut-whole.ts cut-whole.y4m cut-whole.avi garbage.webm \
  garbage.avi cut-picture.jpg cut-picture.bmp; do
  expect 1 "$tarvomi" make "$damaged" -o damaged.kaf
  contains err.txt "$damaged: "
  [[ ! -e damaged.kaf ]] || { fail "$damaged made an animation"; rm -f damaged.kaf; }
done

# --- videos as phones and editors make them: what ffmpeg shows, nothing refused ---------------
encode -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 4 -pix_fmt yuv420p -c:a aac -g 15 \
  -shortest keyed.mp4
# A lossless trim keeps the packets from the keyframe before the start and an edit list that
# tells the player to skip them.
encode -ss 0.5 -i keyed.mp4 -an -c copy -t 1 trimmed.mp4
encode -ss 0.5 -i keyed.mp4 -c copy -t 1 trimmed-with-sound.mp4
encode -ss 0.5 -i keyed.mp4 -an -c copy -t 1 trimmed.mov
# AVI counts chunks that carry no picture: a B-frame writer's and a variable rate's.
encode "${src[@]}" -t 2 -c:v libxvid -bf 2 packed.avi
encode "${src[@]}" -t 2 -vf "setpts='N*N/TB/25'" -fps_mode vfr -c:v mpeg4 variable.avi
for video in trimmed.mp4 trimmed-with-sound.mp4 trimmed.mov packed.avi variable.avi; do
  same_as_ffmpeg "$video"
done
# Of several video streams none marked as the default, ffmpeg takes the one with the most pixels.
encode -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i testsrc=size=320x240:rate=25 -t 0.4 \
  -map 0 -map 1 -pix_fmt yuv420p -disposition:v:0 0 -disposition:v:1 0 two-streams.mkv
same_as_ffmpeg two-streams.mkv
# cut_after VIDEO N OUT: VIDEO cut right behind the bytes of its Nth video packet.
cut_after() {
  local entry
  entry=$(ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 "$1" | sed -n "$2p")
  head -c $((${entry%,*} + ${entry#*,})) "$1" >"$3"
}
encode "${src[@]}" -t 2 -pix_fmt yuv420p -movflags +faststart front-index.mp4
cut_after front-index.mp4 30 cut-at-frame.mp4
encode "${src[@]}" -t 2 -c:v mpeg4 chunks.avi
cut_after chunks.avi 30 cut-at-frame.avi
# A fragmented MP4 cut between fragments: only the index at the end of a whole one tells.
encode "${src[@]}" -t 2 -pix_fmt yuv420p -g 10 -movflags frag_keyframe+empty_moov fragmented.mp4
same_as_ffmpeg fragmented.mp4
perl -e '
  local $/; open my $in, "<:raw", $ARGV[0] or die; my $mp4 = <$in>; my ($at, $cut) = (0, 0);
  while ($at < length $mp4) {  # behind the third moof box and its data
    my ($size, $type) = unpack "Na4", substr($mp4, $at, 8);
    $cut = $at if $type eq "moof" && ++$::moofs == 4;
    $at += $size;
  }
  open my $out, ">:raw", $ARGV[1] or die; print $out substr($mp4, 0, $cut);' fragmented.mp4 cut-fragments.mp4
for cut in cut-at-frame.mp4 cut-at-frame.avi cut-fragments.mp4; do
  expect 1 "$tarvomi" make "$cut" -o cut.kaf
  contains err.txt "$cut: "
  contains err.txt "cut short"
done
[[ ! -e cut.kaf ]] || fail "a video cut at a frame's boundary made an animation"

# --- only the file named is read -----------------------------------------------------------------
cp plain.mp4 secret.mp4
printf '#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nsecret.mp4\n#EXT-X-ENDLIST\n' >holiday.mp4
printf 'ffconcat version 1.0\nfile secret.mp4\n' >list.mp4
cat >manifest.mp4 <<'EOF'
<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1S" minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
 <Period><AdaptationSet mimeType="video/mp4"><Representation id="1" bandwidth="1000" width="320" height="240" codecs="avc1.64000d"><BaseURL>secret.mp4</BaseURL><SegmentBase/></Representation></AdaptationSet></Period>
</MPD>
EOF
for names_others in holiday.mp4 list.mp4 manifest.mp4; do
  expect 1 "$tarvomi" make "$names_others" -o other.kaf
  contains err.txt "$names_others: "
  contains err.txt "names other files"
done
convert -size 8x6 xc:red shot1.png
cp shot1.png shot2.png
expect 1 "$tarvomi" make 'shot%d.png' -o other.kaf
contains err.txt "shot%d.png: No such file or directory"
[[ ! -e other.kaf ]] || fail "a file naming others made an animation"

# --- a gap in time makes no flood of frames ------------------------------------------------------
encode -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 2 -vf "setpts='if(eq(N,1),1000000/TB,PTS)'" \
  -fps_mode passthrough -c:v libx264 gap.mkv
expect 1 "$tarvomi" make gap.mkv --fps 1000 -o flood.kaf
contains err.txt "gap.mkv: the video jumps from 0.000 s to 1000000.000 s"
expect 1 "$tarvomi" make two-seconds.mp4 --fps 25 --max-frames 10 -o flood.kaf
contains err.txt "--max-frames"
[[ ! -e flood.kaf ]] || fail "a gap made an animation"
expect 0 "$tarvomi" make two-seconds.mp4 --fps 25 --max-frames 50 -o bounded.kaf

# --- animated WebP and APNG, chosen by format -----------------------------------------------------
convert -size 17x9 xc:red red.png
convert -size 17x9 gradient:'#00ff00-#0000ff' gradient.png
convert -delay 10 red.png gradient.png red.png anim.gif
expect 0 "$tarvomi" make red.png gradient.png red.png -o stills.kaf
encode -i anim.gif -c:v libwebp_anim -lossless 1 -loop 0 anim.webp
expect 0 "$tarvomi" make anim.webp -o webp.kaf
[[ $(frame_sums webp.kaf) == "$(frame_sums stills.kaf)" ]] || fail "an animated WebP gave other frames than its pictures"
encode -i anim.gif -plays 0 -f apng apng.png
# The same APNG with 3 KB of text before the animation control chunk.
perl -MCompress::Zlib -e '
  local $/; open my $in, "<:raw", $ARGV[0] or die; my $png = <$in>;
  my $text = "Comment\0" . ("x" x 3000);
  my $chunk = pack("N", length $text) . "tEXt" . $text . pack("N", crc32("tEXt" . $text));
  substr($png, 33, 0) = $chunk;  # behind the signature and IHDR
  open my $out, ">:raw", $ARGV[1] or die; print $out $png;' apng.png apng-text.png
for animated in apng.png apng-text.png; do
  expect 0 "$tarvomi" make "$animated" -o apng.kaf
  [[ $(frame_sums apng.kaf) == "$(frame_sums stills.kaf)" ]] || fail "$animated gave other frames than its pictures"
done

# --- RGB sources: each channel keeps its top five bits, of 8 bits as of 16 ----------------------
# top5_sums W H BITS: the MD5 of each raw RGBA picture on stdin (BITS 8 or 16 a channel,
# little-endian) as rgb555le with each channel's top five bits, transparent pixels black.
top5_sums() {
  perl -MDigest::MD5=md5_hex -e '
    my ($w, $h, $bits) = @ARGV; my $size = $w * $h * ($bits == 16 ? 8 : 4); my $shift = $bits - 5;
    binmode STDIN; local $/ = \$size;
    while (my $picture = <STDIN>) {
      last if length $picture < $size;
      my @v = $bits == 16 ? unpack("v*", $picture) : unpack("C*", $picture); my $out = "";
      for (my $i = 0; $i < @v; $i += 4) {
        my ($r, $g, $b) = $v[$i + 3] == 0 ? (0, 0, 0) : @v[$i .. $i + 2];
        $out .= pack("v", ($r >> $shift) << 10 | ($g >> $shift) << 5 | ($b >> $shift));
      }
      print md5_hex($out), "\n";
    }' "$@"
}
# ImageMagick decodes the pictures that FFmpeg's encoders store losslessly.
for i in 0 1 2; do
  convert -size 64x48 plasma:fractal -seed $i -depth 8 rgb8-$i.png 2>/dev/null
  convert -size 64x48 plasma:fractal -seed $((i + 7)) -depth 16 rgb16-$i.png 2>/dev/null
done
reference8=$(for i in 0 1 2; do convert rgb8-$i.png -depth 8 rgba:- | top5_sums 64 48 8; done)
reference16=$(for i in 0 1 2; do convert rgb16-$i.png -depth 16 -endian LSB rgba:- | top5_sums 64 48 16; done)
encode -framerate 25 -i rgb8-%d.png -c:v copy png-in.mkv
encode -framerate 25 -i rgb8-%d.png -c:v qtrle animation.mov
encode -framerate 25 -i rgb8-%d.png -c:v ffv1 ffv1-rgb.mkv
encode -framerate 25 -i rgb8-%d.png -c:v libx264rgb -qp 0 x264rgb.mkv
encode -framerate 25 -i rgb8-%d.png -f apng -plays 0 animated.png
encode -framerate 25 -i rgb16-%d.png -c:v copy png48-in.mkv
encode -framerate 25 -i rgb16-%d.png -c:v ffv1 ffv1-48.mkv
for source in png-in.mkv animation.mov ffv1-rgb.mkv x264rgb.mkv animated.png png48-in.mkv ffv1-48.mkv \
  rgb16-0.png; do
  reference=$reference8
  [[ $source == *48* || $source == rgb16* ]] && reference=$reference16
  [[ $source == rgb16* ]] && { source="rgb16-0.png rgb16-1.png rgb16-2.png"; }
  read -ra inputs <<<"$source"
  expect 0 "$tarvomi" make "${inputs[@]}" -o rgb.kaf
  [[ $(frame_sums rgb.kaf) == "$reference" ]] || fail "$source: the frames are not the pictures' top five bits a channel"
done

# --- GIFs as browsers show them: FFmpeg's pictures, transparency over the background ---------
# Each picture restores its block to the background, and each has a colour table of its own.
convert -dispose Background -delay 10 -size 40x30 xc:red \( -size 12x10 xc:blue -repage +5+5 \) \
  \( -size 12x10 xc:yellow -repage +20+12 \) \( -size 8x8 xc:green -repage +2+18 \) -loop 0 disposal.gif
convert -dispose Previous -delay 10 -size 40x30 xc:none \( -size 12x10 xc:blue -repage +5+5 \) \
  \( -size 12x10 xc:yellow -repage +20+12 \) -loop 0 transparent.gif
for gif in disposal.gif transparent.gif; do
  expect 0 "$tarvomi" make "$gif" -o gif.kaf
  [[ $(frame_sums gif.kaf) == "$(ffmpeg -loglevel error -i "$gif" -f rawvideo -pix_fmt rgba - | top5_sums 40 30 8)" ]] ||
    fail "$gif: the frames are not the pictures FFmpeg composes"
done
half disposal.gif cut.gif
expect 1 "$tarvomi" make cut.gif -o gif.kaf
contains err.txt "cut.gif: "

# --- pictures by their content, whatever their names ------------------------------------------
convert -size 40x30 gradient:red-blue picture.png
convert picture.png picture.webp
convert picture.png -define bmp:format=bmp3 upright.bmp
cp picture.jpg jpeg-named.png
cp picture.webp webp-named.jpg
cp picture.png png-named.jpg
cp anim.gif gif-named.webp
for named in jpeg-named.png webp-named.jpg png-named.jpg gif-named.webp; do
  expect 0 "$tarvomi" make "$named" -o named.kaf
  [[ ! -s err.txt ]] || fail "make $named printed: $(cat err.txt)"
done
# A bitmap whose lines are stored top down (a negative height) is the same picture.
perl -e '
  local $/; open my $in, "<:raw", $ARGV[0] or die; my $bmp = <$in>;
  my ($offset, $width, $height, $bits) = (unpack("V", substr($bmp, 10, 4)), unpack("l<l<", substr($bmp, 18, 8)), unpack("v", substr($bmp, 28, 2)));
  my $line = int(($width * $bits + 31) / 32) * 4;
  my @lines = map { substr($bmp, $offset + $_ * $line, $line) } 0 .. $height - 1;
  substr($bmp, $offset, $line * $height) = join "", reverse @lines;
  substr($bmp, 22, 4) = pack("l<", -$height);
  open my $out, ">:raw", $ARGV[1] or die; print $out $bmp;' upright.bmp top-down.bmp
expect 0 "$tarvomi" make upright.bmp -o upright.kaf
expect 0 "$tarvomi" make top-down.bmp -o top-down.kaf
[[ $(frame_sums top-down.kaf) == "$(frame_sums upright.kaf)" ]] || fail "a top-down bitmap gave another picture"
# A TIFF of several pages is refused by name; no library prints around the tool's message.
convert picture.png picture.jpg -adjoin pages.tif
expect 1 "$tarvomi" make pages.tif -o pages.kaf
contains err.txt "pages.tif: a TIFF file of several pages"
[[ $(wc -l <err.txt) -eq 1 ]] || fail "make pages.tif printed more than its message: $(cat err.txt)"
printf 'not a picture' >nothing.png
expect 1 "$tarvomi" make nothing.png -o nothing.kaf
[[ $(wc -l <err.txt) -eq 1 && $(head -c 8 err.txt) == "tarvomi:" ]] || fail "make nothing.png printed more than its message: $(cat err.txt)"
# A few hundred bytes that claim a canvas of gigabytes are refused before any reader allocates.
printf 'RIFF\x1a\x00\x00\x00WEBPVP8X\x0a\x00\x00\x00\x10\x00\x00\x00\xfe\x7f\x00\xff\x7f\x00' >huge.webp
# (the fuzz target's input: 8 bytes of options, then the file)
tail -c +9 "$here/../../fuzz/regressions/make_input/webp-canvas-claims-16-gigabytes" >claims-16-gigabytes.webp
for huge in huge.webp claims-16-gigabytes.webp; do
  expect 1 /usr/bin/time -f '%M' -o huge-memory.txt "$tarvomi" make "$huge" -o huge.kaf
  contains err.txt "$huge: "
  (($(tail -n 1 huge-memory.txt) < 400000)) || fail "make $huge took $(tail -n 1 huge-memory.txt) KB"
done
contains <("$tarvomi" make huge.webp -o huge.kaf 2>&1) "the picture claims 32767 x 32768 pixels"

# --- every animation records how long its frames show ------------------------------------------
duration_of() { "$tarvomi" info --json "$1" | sed -n 's/.*"frameDurationMicroseconds": \([0-9]*\).*/\1/p'; }
convert -delay 5 red.png gradient.png -delay 20 red.png mixed-delays.gif
encode -i mixed-delays.gif -c:v libwebp_anim -lossless 1 -loop 0 mixed-delays.webp
# make INPUT [OPTIONS] and the frame duration it records, in microseconds.
while read -r expected input options; do
  read -ra words <<<"$options"
  expect 0 "$tarvomi" make "$input" "${words[@]}" -o timed.kaf
  [[ $(duration_of timed.kaf) == "$expected" ]] ||
    fail "make $input $options recorded $(duration_of timed.kaf) microseconds a frame, not $expected"
done <<'EOF'
40000 two-seconds.mp4
80000 two-seconds.mp4 --fps 12.5
33367 two-seconds.mp4 --fps 30000/1001
100000 anim.gif
50000 mixed-delays.gif
50000 mixed-delays.webp
100000 apng.png
0 red.png
40000 red.png --pause 39
1000 two-seconds.mp4 --pause 0
EOF
expect 0 "$tarvomi" info timed.kaf
contains out.txt "Frame duration:    1 ms (1000 frames a second; the players start with a pause of 0 ms)"
expect 0 "$tarvomi" make red.png -o untimed.kaf
# A stand-in for the player, of the players' padded length: builds without the player program
# (the sanitizer build) run these checks too.
head -c 655360 /dev/zero >stand-in-player
expect 0 "$tarvomi" wrap untimed.kaf --pause 19 --player stand-in-player -o retimed
[[ $(duration_of retimed) == 20000 ]] || fail "wrap --pause 19 recorded $(duration_of retimed) microseconds"
for bad in -1 60000 abc ""; do
  expect 2 "$tarvomi" make red.png --pause "$bad" -o none.kaf
done

# --- what make and wrap refuse to write --------------------------------------------------------
for name in out.gif out.mp4 out.webp out.png; do
  expect 2 "$tarvomi" make red.png -o "$name"
  contains err.txt "names no kind of file the tool writes"
  [[ ! -e $name ]] || fail "make -o $name wrote $name"
done
expect 2 "$tarvomi" make red.png --size 8x8 -o none.kaf
contains err.txt "--size scales videos; red.png is a picture"
expect 2 "$tarvomi" make two-seconds.mp4 --max-frames 10 -o none.kaf
contains err.txt "--max-frames bounds the frames --fps makes"
cp stand-in-player own-player
expect 2 "$tarvomi" wrap untimed.kaf --player own-player -o own-player
contains err.txt "would replace the player"
cmp -s own-player stand-in-player || fail "wrap replaced its own player"
[[ ! -e none.kaf ]] || fail "a refused command wrote none.kaf"

# --- signals: no temporary file left, the status a shell gives --------------------------------
encode -f lavfi -i testsrc2=size=640x480:rate=25 -t 30 -pix_fmt yuv420p -preset ultrafast long.mp4
# interrupted SIGNAL STATUS NAME COMMAND...: stops the command once its hidden temporary file
# NAME's sibling exists, sends the signal, lets it go on and checks the status and the folder.
interrupted() {
  local signal=$1 status=$2 pattern=$3
  shift 3
  local attempt pid waited got
  # A busy machine may leave this script no turn until the command has ended: it is then run
  # again, at most three times, until it is stopped while it runs.
  for attempt in 1 2 3; do
    mkdir -p sig && rm -rf sig/* sig/.[!.]*
    # A job started by a script ignores SIGINT; the command gets the default back, as at a prompt.
    perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' "$@" >/dev/null 2>sig-err.txt &
    pid=$! waited=0
    until compgen -G "sig/$pattern" >/dev/null; do
      if ! kill -0 $pid 2>/dev/null || ((waited++ > 1200)); then
        fail "$* ended or made no temporary file within 60 s: $(cat sig-err.txt)"
        wait $pid
        return
      fi
      sleep 0.05
    done
    kill -STOP $pid
    [[ $(timeout 10 ps -o stat= -p $pid) == T* ]] && break
    kill -CONT $pid 2>/dev/null
    wait $pid
    ((attempt < 3)) || { fail "$* ended three times before it could be stopped"; return; }
  done
  kill -"$signal" $pid
  kill -CONT $pid
  wait $pid
  got=$?
  [[ $got -eq $status ]] || fail "$* on SIG$signal exited $got, expected $status"
  local debris
  debris=$(ls -A sig | grep '^\.')
  [[ -z $debris ]] || fail "$* on SIG$signal left $debris"
}
interrupted INT 130 '.made.kaf.*' "$tarvomi" make long.mp4 -o sig/made.kaf
interrupted TERM 143 '.made.kaf.*' "$tarvomi" make long.mp4 -o sig/made.kaf
interrupted HUP 129 '.demo.kaf.*' "$tarvomi" demo --size 1600x1200 --frames 400 -o sig/demo.kaf
expect 0 "$tarvomi" demo --size 640x480 --frames 300 -o many.kaf
interrupted TERM 143 'f-*' "$tarvomi" extract many.kaf --format bmp -o sig/f

# --- a page is written in one pass: one temporary file at a time ------------------------------
mkdir -p sig && rm -rf sig/* sig/.[!.]*
timeout 300 "$tarvomi" make long.mp4 -o sig/page.html >/dev/null 2>sig-err.txt &
pid=$!
most=0
while kill -0 $pid 2>/dev/null; do
  now=$(ls -A sig | grep -c '^\.page\.html\.')
  ((now > most)) && most=$now
  sleep 0.02
done
wait $pid || fail "make -o page.html failed: $(cat sig-err.txt)"
((most <= 1)) || fail "make -o page.html kept $most temporary files at once"
[[ $(ls -A sig) == page.html ]] || fail "make -o page.html left $(ls -A sig)"

# --- outputs that are no plain file ----------------------------------------------------------
mkfifo pipe.kaf
expect 1 timeout 20 "$tarvomi" make red.png -o pipe.kaf
contains err.txt "pipe.kaf: a pipe that nobody reads"
ln -s made-through-link.kaf link.kaf
expect 0 "$tarvomi" make red.png -o link.kaf
[[ -L link.kaf && -f made-through-link.kaf ]] || fail "a dangling link was replaced instead of its target made"

# --- names and foreign texts reach the terminal escaped --------------------------------------
escaped=$'no\e[31mRED'
head -c 655360 /dev/zero >player.bin
for command in "info $escaped" "make $escaped -o x.kaf" "unwrap $escaped -o x.kaf" \
  "wrap $escaped --player player.bin -o x" "play $escaped" "make red.png -o $escaped/x.kaf"; do
  read -ra words <<<"$command"
  expect 1 "$tarvomi" "${words[@]}"
  ! grep -q $'\e' err.txt || fail "tarvomi $command printed an escape character raw"
  contains err.txt 'no\x1b[31mRED'
done
head -c 100 picture.bmp >"cut-$escaped.bmp"
expect 1 "$tarvomi" make "cut-$escaped.bmp" -o x.kaf
! grep -q $'\e' err.txt || fail "a damaged picture's message printed an escape character raw"

# --- the terminal's progress bar ends at 100 % -----------------------------------------------
if command -v script >/dev/null; then
  script -qec "'$tarvomi' make red.png gradient.png -o bar.kaf" /dev/null >bar.txt
  grep -q "Reading images .*100%" bar.txt || fail "make from images shows no bar that ends at 100 %: $(cat -v bar.txt)"
  script -qec "'$tarvomi' extract stills.kaf -o bar" /dev/null >bar.txt
  grep -q "Saving .*100%" bar.txt || fail "extract's bar does not end at 100 %: $(cat -v bar.txt)"
fi

finish make_input
