# Sourced by the bench scripts: times a reference command (A, the plain read)
# and salvage-cli (B) in turn, A B A B ..., and prints the median of each and
# the median of the per-pair ratios B/A. Pairing keeps the ratio meaningful
# when the machine's speed drifts during the runs.
#   paired_timing RUNS 'dd ...' 'salvage-cli ...'
# Both commands run through "sh -c" with their output thrown away; one warm-up
# pair is not counted. After a run the medians are in PT_REF, PT_CMD and
# PT_RATIO, the smallest and largest pair ratio in PT_LOW and PT_HIGH, and
# the median ratio of CPU time (user + system) in PT_CPU_RATIO: on a machine
# that other work shares, the CPU time tells more than the wall time.

now_s() { date +%s.%N; }

median() {  # numbers on stdin, one a line
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs a command through sh -c with its output thrown away and prints its
# wall time and its CPU time (user + system, of every process it ran).
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time sh -c "$1" >/dev/null 2>&1; } 2>&1 ) || true
  awk '{ printf "%.4f %.4f", $1, $2 + $3 }' <<< "$t"
}

paired_timing() {
  local runs=$1 ref=$2 cmd=$3
  local a_times=() b_times=() ratios=() a_cpu=() b_cpu=() cpu_ratios=() a b i
  sh -c "$ref" >/dev/null 2>&1
  sh -c "$cmd" >/dev/null 2>&1 || { echo "failed: $cmd" >&2; return 1; }
  for i in $(seq 1 "$runs"); do
    read -r -a a <<< "$(timed "$ref")"
    read -r -a b <<< "$(timed "$cmd")"
    a_times+=("${a[0]}") a_cpu+=("${a[1]}")
    b_times+=("${b[0]}") b_cpu+=("${b[1]}")
    ratios+=("$(awk -v a="${a[0]}" -v b="${b[0]}" 'BEGIN { printf "%.3f", b / a }')")
    cpu_ratios+=("$(awk -v a="${a[1]}" -v b="${b[1]}" 'BEGIN { printf "%.3f", (a > 0 ? b / a : 0) }')")
  done
  PT_REF=$(printf '%s\n' "${a_times[@]}" | median)
  PT_CMD=$(printf '%s\n' "${b_times[@]}" | median)
  PT_RATIO=$(printf '%s\n' "${ratios[@]}" | median)
  PT_LOW=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
  PT_HIGH=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
  PT_CPU_RATIO=$(printf '%s\n' "${cpu_ratios[@]}" | median)
  printf 'runs: %d pairs\n' "$runs"
  printf '  plain read: %s s   (runs: %s; CPU: %s)\n' "$PT_REF" "${a_times[*]}" "${a_cpu[*]}"
  printf '  salvage-cli: %s s   (runs: %s; CPU: %s)\n' "$PT_CMD" "${b_times[*]}" "${b_cpu[*]}"
  printf '  ratio salvage-cli / plain read (median of pairs): %s   (pairs: %s)\n' "$PT_RATIO" "${ratios[*]}"
  printf '  ratio of CPU time (user + system, median of pairs): %s   (pairs: %s)\n' "$PT_CPU_RATIO" "${cpu_ratios[*]}"
}

# The peak resident set of one run of a command, in KiB (GNU time's maximum
# resident set size; the getrusage of the child where GNU time is missing).
peak_rss_kib() {
  if [ -x /usr/bin/time ]; then
    local out
    out=$(mktemp)
    /usr/bin/time -f '%M' -o "$out" sh -c "{ $1; } >/dev/null 2>&1" || true
    tail -1 "$out"
    rm -f "$out"
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(["sh", "-c", sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$1"
  fi
}
