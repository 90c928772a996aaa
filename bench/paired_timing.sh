# Sourced by the bench scripts: times a reference command (A, the plain read)
# and salvage-cli (B) in turn, A B A B ..., and prints the median of each and
# the median of the per-pair ratios B/A. Pairing keeps the ratio meaningful
# when the machine's speed drifts during the runs.
#   paired_timing RUNS 'dd ...' 'salvage-cli ...'
# Both commands run through "sh -c" with their output thrown away; one warm-up
# pair is not counted.

now_s() { date +%s.%N; }

median() {  # numbers on stdin, one a line
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

paired_timing() {
  local runs=$1 ref=$2 cmd=$3
  local a_times=() b_times=() ratios=() t0 t1 t2 i
  sh -c "$ref" >/dev/null 2>&1
  sh -c "$cmd" >/dev/null 2>&1 || { echo "failed: $cmd" >&2; return 1; }
  for i in $(seq 1 "$runs"); do
    t0=$(now_s)
    sh -c "$ref" >/dev/null 2>&1
    t1=$(now_s)
    sh -c "$cmd" >/dev/null 2>&1
    t2=$(now_s)
    a_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
    b_times+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.4f", b - a }')")
    ratios+=("$(awk -v a="${a_times[-1]}" -v b="${b_times[-1]}" 'BEGIN { printf "%.3f", b / a }')")
  done
  printf 'runs: %d pairs\n' "$runs"
  printf '  plain read: %s s   (runs: %s)\n' "$(printf '%s\n' "${a_times[@]}" | median)" "${a_times[*]}"
  printf '  salvage-cli: %s s   (runs: %s)\n' "$(printf '%s\n' "${b_times[@]}" | median)" "${b_times[*]}"
  printf '  ratio salvage-cli / plain read (median of pairs): %s   (pairs: %s)\n' \
    "$(printf '%s\n' "${ratios[@]}" | median)" "${ratios[*]}"
}
