#!/usr/bin/env bash
# Start-up of the tool: `tarvomi info` on a one-frame 8 x 8 stream beside a bare C++ program that
# opens and reads the same file, both as whole processes, in interleaved rounds of 50 runs; the
# figure is the ratio of the medians, at most 2.
# Usage: startup.sh PATH-TO-TARVOMI
set -euo pipefail
tarvomi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tarvomi" demo --size 8x8 --frames 1 -o "$work/tiny.kaf"
printf '#include <cstdio>\nint main(int, char** argv) {\n  std::FILE* file = std::fopen(argv[1], "rb");\n  char buffer[4096];\n  std::size_t total = 0;\n  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) total += count;\n  std::printf("%%zu\\n", total);\n}\n' >"$work/bare.cpp"
g++ -O2 -o "$work/bare" "$work/bare.cpp"

source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"
tool=()
bare=()
for _ in $(seq 7); do
  tool+=("$(microseconds_per_run 50 "$tarvomi" info "$work/tiny.kaf")")
  bare+=("$(microseconds_per_run 50 "$work/bare" "$work/tiny.kaf")")
done
tool_median=$(median "${tool[@]}")
bare_median=$(median "${bare[@]}")
awk -v t="$tool_median" -v b="$bare_median" 'BEGIN {
  printf "tarvomi info (8 x 8) / bare read, whole processes  %.2f  (at most 2.00) %s   [%d vs %d us]\n",
         t / b, t / b <= 2 ? "met" : "NOT MET", t, b
  exit t / b <= 2 ? 0 : 1
}'
