#!/usr/bin/env bash
# Pages against what people send instead, whole processes, each figure a ratio in this run:
#   size    page bytes / lossless animated WebP bytes of the same 15-bit frames (img2webp
#           -lossless -m 6, Debian's webp), on four clips; at most 1.0 each
#   make    `tarvomi make -o X.html` / `tarvomi make -o X.kaf` (a bare stream) from the same
#           camera-like video, medians of 3 interleaved rounds; at most 2.0
# Also printed for the README's table, not judged: the program file, an animated GIF (ffmpeg,
# 256 colours, lossy) and an MP4 (ffmpeg's libx264 at its defaults, lossy) of each clip, and
# how long img2webp took.
# Usage: page_size.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

# The clips, stored losslessly (FFV1) so that every file below starts from the same pixels.
clip() {  # NAME LAVFI-SOURCE
  ffmpeg -loglevel error -f lavfi -i "$2" -frames:v 100 -c:v ffv1 "$work/$1.mkv"
  "$tarvomi" make "$work/$1.mkv" -o "$work/$1.kaf" >/dev/null
}
"$tarvomi" demo -o "$work/demo.kaf" >/dev/null
clip screen "testsrc2=size=640x480:rate=25"
clip camera "testsrc2=size=640x360:rate=25,noise=alls=20:allf=t"
clip cartoon "life=size=640x480:rate=25:seed=1"

status=0
printf '%-8s %12s %12s %12s %12s %12s  %s\n' clip page program WebP GIF MP4 "page / WebP"
for name in demo screen camera cartoon; do
  kaf=$work/$name.kaf
  "$tarvomi" wrap "$kaf" -o "$work/$name.html" >/dev/null
  "$tarvomi" wrap "$kaf" -o "$work/$name-program" >/dev/null
  # The exact stream comes back out of the page.
  "$tarvomi" unwrap "$work/$name.html" -o "$work/$name.back.kaf" >/dev/null
  cmp -s "$kaf" "$work/$name.back.kaf" || { echo "$name: the page does not give its stream back" >&2; exit 1; }
  frames=$work/$name-frames
  mkdir "$frames"
  "$tarvomi" extract "$kaf" -o "$frames/f" --format bmp --digits 4 >/dev/null
  (cd "$frames" && mogrify -format png ./*.bmp && rm ./*.bmp)
  started=$(date +%s%N)
  img2webp -loop 0 -lossless -m 6 "$frames"/*.png -o "$work/$name.webp" >/dev/null 2>&1
  webpSeconds=$(awk -v n=$(( $(date +%s%N) - started )) 'BEGIN { printf "%.1f", n / 1e9 }')
  ffmpeg -loglevel error -framerate 10 -i "$frames/f-%04d.png" \
    -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$work/$name.gif"
  ffmpeg -loglevel error -framerate 10 -i "$frames/f-%04d.png" -c:v libx264 -pix_fmt yuv420p \
    "$work/$name.mp4"
  size() { stat -c %s "$1"; }
  page=$(size "$work/$name.html")
  webp=$(size "$work/$name.webp")
  verdict=$(awk -v p="$page" -v w="$webp" 'BEGIN { r = p / w; printf "%.2f (at most 1.00) %s", r, r <= 1.0 ? "met" : "NOT MET" }')
  printf '%-8s %12d %12d %12d %12d %12d  %s   [img2webp %s s]\n' "$name" "$page" \
    "$(size "$work/$name-program")" "$webp" "$(size "$work/$name.gif")" "$(size "$work/$name.mp4")" \
    "$verdict" "$webpSeconds"
  [[ $verdict == *NOT* ]] && status=1
done
page_code=$(stat -c %s "$(dirname "$tarvomi")/tarvomi-player.html" 2>/dev/null || echo 0)
echo "  (every page holds the player, $page_code bytes of HTML, JavaScript and WebAssembly)"

pageMake=()
bareMake=()
for _ in 1 2 3; do
  bareMake+=("$(microseconds_per_run 1 "$tarvomi" make "$work/camera.mkv" -o "$work/made.kaf")")
  pageMake+=("$(microseconds_per_run 1 "$tarvomi" make "$work/camera.mkv" -o "$work/made.html")")
done
awk -v p="$(median "${pageMake[@]}")" -v b="$(median "${bareMake[@]}")" 'BEGIN {
  printf "make page / make bare stream (camera-like)  %.2f  (at most 2.00) %s   [%.1f vs %.1f s]\n",
         p / b, p / b <= 2.0 ? "met" : "NOT MET", p / 1e6, b / 1e6
  exit p / b <= 2.0 ? 0 : 1 }' || status=1
exit $status
