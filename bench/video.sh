#!/usr/bin/env bash
# Making from a video, whole processes, each figure a ratio in this run:
#   speed   `tarvomi make` from a 1920 x 1080 H.264 video of 150 frames to a stream file beside
#           `ffmpeg -i same.mp4 -pix_fmt rgb555le -f null -` (decoding and converting to the same
#           pixels, writing nothing), medians of 15 interleaved rounds; at most 1.0
#   flat    peak resident memory of `tarvomi make` from that video at four times its length
#           over the peak at its length; at most 1.1
#   memory  peak resident memory of `tarvomi make` over that of ffmpeg on the same video; at
#           most 1.5
# Usage: video.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# Camera-like: moving content with a little noise in every picture, as x264 codes it by default.
for frames in 150 600; do
  ffmpeg -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v $frames \
    -vf noise=alls=6:allf=t -c:v libx264 -pix_fmt yuv420p "$work/hd-$frames.mp4"
done
video=$work/hd-150.mp4
# The same pixels on both sides: frame 0's MD5 as rgb555le.
"$tarvomi" make "$video" -o "$work/made.kaf"
ours=$("$tarvomi" info --frames "$work/made.kaf" | sed -n 's/^Frame 0: //p')
theirs=$(ffmpeg -loglevel error -i "$video" -frames:v 1 -f rawvideo -pix_fmt rgb555le - |
  md5sum | cut -d' ' -f1)
[[ $ours == "$theirs" ]] || { echo "ffmpeg converts to other pixels than tarvomi make" >&2; exit 1; }

tool=()
peer=()
for _ in $(seq 15); do
  tool+=("$(microseconds_per_run 1 "$tarvomi" make "$video" -o "$work/made.kaf")")
  peer+=("$(microseconds_per_run 1 ffmpeg -loglevel error -i "$video" -pix_fmt rgb555le -f null -)")
done
status=0
awk -v t="$(median "${tool[@]}")" -v p="$(median "${peer[@]}")" 'BEGIN {
  printf "tarvomi make / ffmpeg -pix_fmt rgb555le (1080p H.264)  %.3f  (at most 1.00) %s   [%.1f vs %.1f ms]\n",
         t / p, t / p <= 1.0 ? "met" : "NOT MET", t / 1000, p / 1000
  exit t / p <= 1.0 ? 0 : 1
}' || status=1
rm -f "$work/made.kaf"

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
short=$(peak_kib "$tarvomi" make "$video" -o "$work/short.kaf")
long=$(peak_kib "$tarvomi" make "$work/hd-600.mp4" -o "$work/long.kaf")
rm -f "$work"/*.kaf
ffmpeg_peak=$(peak_kib ffmpeg -loglevel error -i "$video" -pix_fmt rgb555le -f null -)
awk -v s="$short" -v l="$long" -v f="$ffmpeg_peak" 'BEGIN {
  printf "tarvomi make peak memory, 600 / 150 frames of 1080p          %.3f  (at most 1.10) %s   [%.1f vs %.1f MB]\n",
         l / s, l / s <= 1.1 ? "met" : "NOT MET", l / 1024, s / 1024
  printf "tarvomi make / ffmpeg peak memory (1080p)                  %.3f  (at most 1.50) %s   [%.1f vs %.1f MB]\n",
         s / f, s / f <= 1.5 ? "met" : "NOT MET", s / 1024, f / 1024
  exit (l / s <= 1.1 && s / f <= 1.5) ? 0 : 1
}' || status=1
exit $status
