#!/usr/bin/env bash
# Runs the Windows player's benchmark under wine on Xvfb (wine manages the windows, as in the
# end-to-end test). Usage: windows.sh PATH-TO-PLAYER-BENCHMARK.EXE WINE-FOLDER
set -uo pipefail
benchmark=$(realpath "$1")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/../tests/end_to_end/x11_session.sh"
source "$here/../tests/end_to_end/wine_session.sh"
trap 'stop_wine_session; stop_x11_session' EXIT
start_x11_session unmanaged || exit 1
start_wine_session "$2"
WINEDEBUG=-all wine "$benchmark"
