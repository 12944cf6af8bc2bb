#!/usr/bin/env bash
# Peak resident memory of `tarvomi info` on the reference animation beside the bytes its
# frames decode to: the figure is peak / (decoded bytes + 24 MiB), at most 1.05 x decoded + 24 MiB.
# Usage: memory.sh PATH-TO-TARVOMI [WxH] [FRAMES]
set -euo pipefail
tarvomi=$1
size=${2:-1393x713}
frames=${3:-73}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tarvomi" demo --size "$size" --frames "$frames" -o "$work/reference.kaf"
peak_kib=$(/usr/bin/time -f '%M' "$tarvomi" info "$work/reference.kaf" 2>&1 >/dev/null | tail -n 1)
width=${size%x*}
height=${size#*x}
decoded=$((frames * width * height * 2))
allowed=$((decoded * 105 / 100 + 24 * 1024 * 1024))
peak=$((peak_kib * 1024))
awk -v peak="$peak" -v decoded="$decoded" -v allowed="$allowed" 'BEGIN {
  printf "tarvomi info peak resident memory   %.1f MiB\n", peak / 1048576
  printf "decoded frame bytes                 %.1f MiB\n", decoded / 1048576
  printf "peak / (1.05 x decoded + 24 MiB)    %.3f  (at most 1.00) %s\n", peak / allowed,
         peak <= allowed ? "met" : "NOT MET"
  exit peak <= allowed ? 0 : 1
}'
