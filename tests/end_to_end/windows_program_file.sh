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

# The icon resource holds the icon file's image (behind its 22-byte directory) byte for byte.
image=$(tail -c +23 "$icon" | od -An -v -tx1 | tr -d ' \n')
[[ ${#image} -gt 1000 ]] || fail "the icon file holds no image"
od -An -v -tx1 "$player" | tr -d ' \n' | grep -q "$image" ||
  fail "the program's resources do not hold the window icon"

finish "windows program file"
