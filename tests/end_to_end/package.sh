#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it as a user's system would see it:
# lintian finds no errors or warnings, nor binaries without Debian's hardening; unpacked into a
# temporary root, the tool and its make program are stripped, the players lie untouched in
# lib/tarvomi and the tool puts them in front of the program files it makes; the MIME type
# resolves on a made file by name and by content; the desktop entry is valid; the file(1) entry
# names a stream; every command has its man page, with SEE ALSO; bash completion loads.
# Usage: package.sh BUILD-FOLDER
set -uo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >cpack.log 2>&1 ||
  { fail "cpack failed: $(tail -n 5 cpack.log)"; finish package; }
deb=$(ls "$work"/deb/*.deb)
lintian --fail-on error,warning "$deb" >lintian.log 2>&1 ||
  fail "lintian found errors or warnings: $(grep '^[EW]:' lintian.log)"
# Built with Debian's hardening: lintian's notes on it would name the binaries.
lintian -I "$deb" 2>/dev/null | grep 'hardening-' && fail "the binaries lack Debian's hardening"

dpkg -x "$deb" root
usr=$work/root/usr
file "$usr/bin/tarvomi" | grep -q ", stripped" || fail "the packaged tool is not stripped"
file "$usr/lib/tarvomi/tarvomi-make" | grep -q ", stripped" || fail "the packaged make program is not stripped"
for player in tarvomi-player tarvomi-player.exe; do
  cmp -s "$usr/lib/tarvomi/$player" "$build/bin/$player" ||
    fail "the packaged $player differs from the padded one"
done
# The installed tool finds the installed players.
"$usr/bin/tarvomi" demo --frames 2 -o linux >/dev/null 2>err.txt || fail "demo: $(cat err.txt)"
"$usr/bin/tarvomi" demo --frames 2 -o windows.exe >/dev/null 2>err.txt || fail "demo .exe: $(cat err.txt)"
cmp -s <(head -c 655360 linux) "$usr/lib/tarvomi/tarvomi-player" ||
  fail "the Linux program file does not start with the installed player"
cmp -s <(head -c 655360 windows.exe) "$usr/lib/tarvomi/tarvomi-player.exe" ||
  fail "the Windows program file does not start with the installed Windows player"

# The MIME type, by the .kaf name and by the stream's first bytes.
"$usr/bin/tarvomi" demo --frames 2 -o made.kaf >/dev/null
cp made.kaf stream-without-extension
update-mime-database "$usr/share/mime" >/dev/null 2>&1
for made in made.kaf stream-without-extension; do
  type=$(XDG_DATA_DIRS="$usr/share:/usr/share" XDG_DATA_HOME="$work/none" xdg-mime query filetype "$made")
  [[ $type == application/x-tarvomi-animation ]] || fail "xdg-mime calls $made '$type'"
done
desktop-file-validate "$usr/share/applications/tarvomi.desktop" >desktop.log 2>&1 ||
  fail "the desktop entry is not valid: $(cat desktop.log)"
[[ $(file -b -m "$usr/share/tarvomi/magic/tarvomi" stream-without-extension) == "Tarvomi animation stream" ]] ||
  fail "file(1) with the packaged entry does not name a stream"

for page in tarvomi tarvomi-make tarvomi-demo tarvomi-info tarvomi-extract tarvomi-play \
  tarvomi-wrap tarvomi-unwrap; do
  [[ -s $usr/share/man/man1/$page.1.gz ]] || fail "no man page $page(1)"
done
bash -c "source '$usr/share/bash-completion/completions/tarvomi' && complete -p tarvomi" >/dev/null 2>&1 ||
  fail "the bash completion does not load"
# A file name with spaces completes as one name.
mkdir -p names && touch 'names/my holiday clip.mp4'
completed=$(cd names && bash -c "source '$usr/share/bash-completion/completions/tarvomi'
  COMP_WORDS=(tarvomi make my); COMP_CWORD=2; _tarvomi; printf '%s|' \"\${COMPREPLY[@]}\"" 2>&1)
[[ $completed == 'my holiday clip.mp4|' ]] || fail "bash completes a name with spaces as '$completed'"
for page in tarvomi-make tarvomi-extract; do
  title=$(zcat "$usr/share/man/man1/$page.1.gz" | sed -n 's/^\.TH \([^ ]*\) .*/\1/p')
  [[ $title == "${page^^}" ]] || fail "$page(1) is titled $title"
  zcat "$usr/share/man/man1/$page.1.gz" | grep -q '^\.SH "EXIT STATUS"' || fail "$page(1) has no EXIT STATUS"
  zcat "$usr/share/man/man1/$page.1.gz" | grep -q '^\.SH "SEE ALSO"' || fail "$page(1) has no SEE ALSO"
  zcat "$usr/share/man/man1/$page.1.gz" | grep -q '^\.SH EXAMPLES' || fail "$page(1) has no EXAMPLES"
done

finish package
