# Sourced by the tests and benchmarks that run Windows programs: wine in a private folder
# (created once): its prefix, and a home of its own that the prefix's user folders lead to, so
# nothing is left in the user's home. Needs a display (x11_session.sh, "unmanaged").

# start_wine_session FOLDER: exports the environment and makes the prefix when it is missing.
start_wine_session() {
  local folder
  folder=$(realpath -m "$1")
  export WINEPREFIX=$folder/prefix WINEARCH=win64 HOME=$folder/home
  # No prompts for wine's .NET and HTML engines, no menu entries written for the programs run,
  # and the message boxes' texts and the save dialog's notices in the log.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEDEBUG=-all,trace+msgbox,trace+commdlg
  if [[ ! -f $folder/ready ]]; then
    rm -rf "$folder"
    mkdir -p "$HOME"
    wineboot --init >/dev/null 2>&1
    # wine manages its windows itself (without a window manager no other does), which is also
    # how a program receives WM_SIZING while the user drags a border.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # A caret that does not blink: a text box's pixels stand still while it has the focus.
    wine reg add 'HKCU\Control Panel\Desktop' /v CursorBlinkRate /d -1 /f >/dev/null 2>&1
    wineserver -w
    touch "$folder/ready"
  fi
}

stop_wine_session() {
  wineserver -k 2>/dev/null
}
