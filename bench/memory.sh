#!/usr/bin/env bash
# A long animation, whole processes: a Linux program file of 1000 frames of 1920 x 1080 (8 GB
# decoded) made by `tarvomi demo`, whose frames stay coded in the file and are decoded one at a
# time.
#   open    `tarvomi info FILE` (every frame read and checked: what a player does before its
#           first frame) / `cat FILE > /dev/null`, both from the page cache; medians
#           of interleaved rounds; at most 1.5
#   memory  peak resident memory of `tarvomi info --frames FILE` (every frame decoded once, as
#           playing shows each) / (1.2 x the file's bytes + 64 MiB, the fixed part: the program
#           and a few decoded frames); at most 1
# Usage: memory.sh PATH-TO-TARVOMI [WxH] [FRAMES]
set -euo pipefail
tarvomi=$1
size=${2:-1920x1080}
frames=${3:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

"$tarvomi" demo --size "$size" --frames "$frames" -o "$work/long"
stream=$(stat -c %s "$work/long")
cat "$work/long" >/dev/null  # into the page cache

open=()
read_once=()
for _ in $(seq 5); do
  open+=("$(microseconds_per_run 1 "$tarvomi" info "$work/long")")
  read_once+=("$(microseconds_per_run 1 cat "$work/long")")
done
open_median=$(median "${open[@]}")
read_median=$(median "${read_once[@]}")

peak_kib=$(/usr/bin/time -f '%M' "$tarvomi" info --frames "$work/long" 2>&1 >/dev/null |
           tail -n 1)
width=${size%x*}
height=${size#*x}
awk -v o="$open_median" -v r="$read_median" -v peak="$((peak_kib * 1024))" -v stream="$stream" \
    -v decoded="$((frames * width * height * 2))" -v size="$size" -v frames="$frames" 'BEGIN {
  allowed = 1.2 * stream + 64 * 1048576
  printf "%s x %d frames: program file %.1f MiB, decoded %.1f MiB\n", size, frames,
         stream / 1048576, decoded / 1048576
  printf "open (info) / cat, whole processes          %.2f  (at most 1.50) %s   [%d vs %d us]\n",
         o / r, o / r <= 1.5 ? "met" : "NOT MET", o, r
  printf "peak playing every frame / (1.2 x file + 64 MiB)  %.3f  (at most 1.00) %s   [%.1f MiB]\n",
         peak / allowed, peak <= allowed ? "met" : "NOT MET", peak / 1048576
  exit (o / r <= 1.5 && peak <= allowed) ? 0 : 1
}'
