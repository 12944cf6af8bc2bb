# Sourced by the end-to-end tests: counts the checks that failed and ends the test with them.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish NAME: exit status 1 after any failed check, else says that all of NAME's checks passed.
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures checks failed" >&2
    exit 1
  fi
  echo "$1 end-to-end: all checks passed"
}

# expect STATUS COMMAND...: runs the command, keeps its output in out.txt and err.txt, and fails
# the check when it exits otherwise.
expect() {
  local wanted=$1
  shift
  "$@" >out.txt 2>err.txt
  local status=$?
  [[ $status -eq $wanted ]] || fail "'$*' exited $status, expected $wanted; stderr: $(head -c 2000 err.txt)"
}

contains() {  # contains FILE TEXT
  grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 600 "$1")"
}

# frame_sums FILE: the MD5 of each frame's pixels, one a line, as `$tarvomi info --frames` gives.
frame_sums() { "$tarvomi" info --frames "$1" | sed -n 's/^Frame [0-9]*: //p'; }
