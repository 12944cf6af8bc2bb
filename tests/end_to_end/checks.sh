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
