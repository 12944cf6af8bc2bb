#!/usr/bin/env bash
# Loading beside a peer: `tarvomi info` on the reference animation (73 frames of 1393 x 713),
# whole process, beside `ffmpeg -threads 1` decoding the same frames coded as QuickTime RLE
# (rgb555be), in interleaved rounds; the figure is the ratio of the medians, at most 0.5.
# Usage: ffmpeg_peer.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tarvomi" demo --size 1393x713 --frames 73 -o "$work/reference.kaf"
mkdir "$work/frames"
"$tarvomi" extract "$work/reference.kaf" -o "$work/frames/f" --format bmp --digits 3
ffmpeg -loglevel error -framerate 10 -i "$work/frames/f-%03d.bmp" -c:v qtrle -pix_fmt rgb555be \
  "$work/reference.mov"
# The peer decodes the same pixels: frame 0's MD5 as rgb555le on both sides.
ours=$("$tarvomi" info --frames "$work/reference.kaf" | sed -n 's/^Frame 0: //p')
theirs=$(ffmpeg -loglevel error -i "$work/reference.mov" -frames:v 1 -f rawvideo -pix_fmt rgb555le - |
  md5sum | cut -d' ' -f1)
[[ $ours == "$theirs" ]] || { echo "ffmpeg decodes other pixels than tarvomi" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
tool=()
peer=()
# Each run follows the same untimed load: on a virtual machine, memory not touched for a while
# costs many times more to fault in, which would favour whichever run follows a load.
warm() { "$tarvomi" info "$work/reference.kaf" >/dev/null; }
# 21 interleaved rounds (about 4 s): single runs of either program vary by a third on a shared
# machine, and the median of fewer rounds moved the figure by 0.1 from one run to the next.
for _ in $(seq 21); do
  warm
  tool+=("$(microseconds_per_run 1 "$tarvomi" info "$work/reference.kaf")")
  warm
  peer+=("$(microseconds_per_run 1 ffmpeg -threads 1 -loglevel error -i "$work/reference.mov" -f null -)")
done
tool_median=$(median "${tool[@]}")
peer_median=$(median "${peer[@]}")
mode=$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)
awk -v t="$tool_median" -v p="$peer_median" -v mode="$mode" 'BEGIN {
  printf "tarvomi info / ffmpeg -threads 1 (qtrle)          %.3f  (at most 0.50) %s   [%.1f vs %.1f ms, huge pages: %s]\n",
         t / p, t / p <= 0.5 ? "met" : "NOT MET", t / 1000, p / 1000, mode
  exit t / p <= 0.5 ? 0 : 1
}'
