# Sourced by the whole-process benchmarks.

# microseconds_per_run RUNS COMMAND...: the mean wall time of RUNS runs of the command, output
# discarded.
microseconds_per_run() {
  local runs=$1 start end
  shift
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

# median NUMBER...: the middle one (the upper of an even count).
median() {
  printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"
}
