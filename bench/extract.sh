#!/usr/bin/env bash
# Exporting, whole processes, on the reference animation (73 frames of 1393 x 713):
#   jpg  `tarvomi extract --format jpg` / a shell loop of `cjpeg -quality 100 -baseline
#        -dct float` over the same 73 frames as PPM files; at most 0.6
#   bmp  `tarvomi extract --format bmp` / `tarvomi info` and then copying the same bitmap bytes
#        into new files; at most 1.3
# Medians of interleaved rounds. Usage: extract.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
cd "$work"

"$tarvomi" demo --size 1393x713 --frames 73 -o reference.kaf
mkdir bmp ppm
"$tarvomi" extract reference.kaf --format bmp -o bmp/f
for f in bmp/*.bmp; do
  name=${f##*/}
  convert "$f" -depth 8 "ppm/${name%.bmp}.ppm"
done

cjpeg_loop() {
  for f in ppm/*.ppm; do
    cjpeg -quality 100 -baseline -dct float "$f" >"out/${f##*/}.jpg"
  done
}
info_and_copy() {
  "$tarvomi" info reference.kaf >/dev/null
  cp bmp/*.bmp out/
}
# Each run starts alike: no dirty pages of the runs before it still being written back, and the
# memory the frames take just used and given back by a load (on a virtual machine, memory not
# touched for a while costs many times more to fault in, which would favour whichever run
# follows a load).
fresh() {
  rm -rf out && mkdir out && sync
  "$tarvomi" info reference.kaf >/dev/null
}

jpg=() cjpeg=() bmp=() copy=()
for _ in $(seq 5); do
  fresh; jpg+=("$(microseconds_per_run 1 "$tarvomi" extract reference.kaf --format jpg -o out/f)")
  fresh; cjpeg+=("$(microseconds_per_run 1 cjpeg_loop)")
  fresh; bmp+=("$(microseconds_per_run 1 "$tarvomi" extract reference.kaf --format bmp -o out/f)")
  fresh; copy+=("$(microseconds_per_run 1 info_and_copy)")
done
status=0
report() {  # report NAME OURS PEER LIMIT
  awk -v name="$1" -v t="$2" -v p="$3" -v limit="$4" 'BEGIN {
    printf "%-48s %.3f  (at most %.2f) %s   [%.1f vs %.1f ms]\n", name, t / p, limit,
           t / p <= limit ? "met" : "NOT MET", t / 1000, p / 1000
    exit t / p <= limit ? 0 : 1
  }'
}
echo "samples: jpg ${jpg[*]} | cjpeg ${cjpeg[*]} | bmp ${bmp[*]} | copy ${copy[*]}" >&2
report "tarvomi extract --format jpg / cjpeg loop" "$(median "${jpg[@]}")" "$(median "${cjpeg[@]}")" 0.6 || status=1
report "tarvomi extract --format bmp / info + copy" "$(median "${bmp[@]}")" "$(median "${copy[@]}")" 1.3 || status=1
exit $status
