#!/usr/bin/env bash
# No program of ours may hold the payload marker: a player holding it behind byte 600,000
# would take itself for an animation. The marker is the stream signature with each pair of
# characters swapped; it is built here, so that this script does not hold it either.
# Usage: no_marker.sh PROGRAM...
set -uo pipefail

signature=KORVELD-ANIMATION-FILE-0
marker=""
for ((i = 0; i < 14; i += 2)); do
  marker+="${signature:i+1:1}${signature:i:1}"
done

failures=0
for program in "$@"; do
  if grep -qaF -- "$marker" "$program"; then
    echo "FAIL: $program holds the payload marker" >&2
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] && echo "no program holds the payload marker"
exit $((failures != 0))
