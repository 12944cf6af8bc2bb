# Sourced by the end-to-end tests of the player: starts Xvfb on a free display with openbox as
# the window manager, and ends both when the test exits.

start_x11_session() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 400); do
    [[ -s $display_file ]] && break
    sleep 0.05
  done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  local answered=0
  for _ in $(seq 400); do
    if xprop -root >/dev/null 2>&1; then
      answered=1
      break
    fi
    sleep 0.05
  done
  if [[ $answered -ne 1 ]]; then
    echo "Xvfb does not answer on $DISPLAY" >&2
    return 1
  fi
  # openbox is ready when it has claimed the window manager selection. One that died, or is not
  # ready after 20 seconds on a busy machine, is started again.
  local ready=0
  for _ in 1 2 3; do
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    for _ in $(seq 400); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        ready=1
        break 2
      fi
      kill -0 "$openbox_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$openbox_pid" 2>/dev/null
    wait "$openbox_pid" 2>/dev/null
  done
  if [[ $ready -ne 1 ]]; then
    echo "openbox did not start on $DISPLAY" >&2
    return 1
  fi
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$(mktemp -d)
  chmod 700 "$XDG_RUNTIME_DIR"
}

stop_x11_session() {
  kill ${openbox_pid:-} ${xvfb_pid:-} 2>/dev/null
  wait ${openbox_pid:-} ${xvfb_pid:-} 2>/dev/null
  [[ -n ${XDG_RUNTIME_DIR:-} && $XDG_RUNTIME_DIR == /tmp/* ]] && rm -rf "$XDG_RUNTIME_DIR"
}

# wait_for_window NAME-PATTERN: prints the id of the first visible window whose name matches.
wait_for_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# wait_for_exit PID SECONDS: waits for the process and sets exit_status to its exit status;
# 124 after killing it on timeout.
wait_for_exit() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_status=$?
      return 0
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit_status=124
}
