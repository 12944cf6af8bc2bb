#!/usr/bin/env bash
# Making from a video, whole process:
#   speed   `tarvomi make` from a 1393 x 713 H.264 video of 73 frames beside
#           `ffmpeg -i same.mp4 -f rawvideo -pix_fmt rgb555le -y /dev/null`, medians of
#           interleaved rounds; at most 1.5
#   memory  peak resident memory of `tarvomi make` from a 1920 x 1080 video of 300 frames;
#           at most 100 MB
# Usage: video.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

ffmpeg -loglevel error -f lavfi -i testsrc2=size=1393x713:rate=25 -frames:v 73 -c:v libx264 \
  -pix_fmt yuv420p "$work/reference.mp4"
tool=()
peer=()
for _ in $(seq 7); do
  tool+=("$(microseconds_per_run 1 "$tarvomi" make "$work/reference.mp4" -o "$work/made.kaf")")
  peer+=("$(microseconds_per_run 1 ffmpeg -loglevel error -i "$work/reference.mp4" -f rawvideo \
    -pix_fmt rgb555le -y /dev/null)")
done
status=0
awk -v t="$(median "${tool[@]}")" -v p="$(median "${peer[@]}")" 'BEGIN {
  printf "tarvomi make / ffmpeg to rgb555le (H.264)      %.3f  (at most 1.50) %s   [%.1f vs %.1f ms]\n",
         t / p, t / p <= 1.5 ? "met" : "NOT MET", t / 1000, p / 1000
  exit t / p <= 1.5 ? 0 : 1
}' || status=1

ffmpeg -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 300 -c:v libx264 \
  -preset ultrafast -pix_fmt yuv420p "$work/large.mp4"
peak_kib=$(/usr/bin/time -f '%M' "$tarvomi" make "$work/large.mp4" -o "$work/large.kaf" 2>&1 \
  >/dev/null | tail -n 1)
awk -v peak="$peak_kib" 'BEGIN {
  mb = peak * 1024 / 1e6
  printf "tarvomi make 1920x1080 x 300 peak resident   %.1f MB  (at most 100) %s\n", mb,
         mb <= 100 ? "met" : "NOT MET"
  exit mb <= 100 ? 0 : 1
}' || status=1
exit $status
