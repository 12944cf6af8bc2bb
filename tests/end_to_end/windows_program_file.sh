#!/usr/bin/env bash
# The Windows player as Explorer sees the file: the system version its header states (Vista,
# what its imports need), its version information, and its icon, the window icon's picture.
# Usage: windows_program_file.sh PATH-TO-TARVOMI PATH-TO-PADDED-WINDOWS-PLAYER PATH-TO-ICON-FILE
set -uo pipefail

tarvomi=$1
player=$2
icon=$3
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

header=$(x86_64-w64-mingw32-objdump -p "$player")
for field in MajorOSystemVersion MajorSubsystemVersion; do
  [[ $(awk -v f="$field" '$1 == f { print $2 }' <<<"$header") == 6 ]] ||
    fail "the header's $field is not 6 (Vista)"
done
for field in MinorOSystemVersion MinorSubsystemVersion; do
  [[ $(awk -v f="$field" '$1 == f { print $2 }' <<<"$header") == 0 ]] ||
    fail "the header's $field is not 0 (Vista)"
done

# The version information's texts are UTF-16: each value follows its key.
version=$("$tarvomi" --version | awk '{ print $2 }')
texts=$(strings -el "$player")
for pair in "ProductName=Tarvomi" "FileDescription=Tarvomi animation player" \
  "ProductVersion=$version" "FileVersion=$version" \
  "LegalCopyright=Copyright (c) 2026 The Tarvomi developers"; do
  key=${pair%%=*}
  value=${pair#*=}
  grep -A1 -x "$key" <<<"$texts" | tail -n 1 | grep -qxF "$value" ||
    fail "the version information's $key is not '$value'"
done

# The icon file holds the picture at 16, 32, 48 and 256 pixels (the largest as a PNG image), and
# the program's resources hold each image byte for byte.
sides=$(timeout 30 python3 -c 'from struct import unpack_from; from sys import argv
data = open(argv[1], "rb").read()
count = unpack_from("<H", data, 4)[0]
for i in range(count):
    width, _, _, _, _, _, size, offset = unpack_from("<BBBBHHII", data, 6 + 16 * i)
    open(argv[2] + str(i), "wb").write(data[offset:offset + size])
    print(width or 256, end=" ")
' "$icon" "$work/icon-image-")
[[ $sides == "16 32 48 256 " ]] || fail "the icon file holds images of $sides pixels"
for image in "$work"/icon-image-*; do
  hex=$(od -An -v -tx1 "$image" | tr -d ' \n')
  od -An -v -tx1 "$player" | tr -d ' \n' | grep -q "$hex" ||
    fail "the program's resources do not hold the icon's image $(basename "$image")"
done

finish "windows program file"
