#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in their own tree (build-fuzz/, see fuzz/build.sh),
# then either
#   fuzz/run.sh [SECONDS] [TARGET...]   fuzzes each target (all by default) for
#                                       SECONDS (60), one after the other
#   fuzz/run.sh --minutes N [--jobs J] [TARGET...]
#                                       long fuzzing: N minutes in all, shared
#                                       evenly by the targets, J of them at a
#                                       time (1); the coverage of each target is
#                                       printed at the end
#   fuzz/run.sh --regress [TARGET...]   runs every input of fuzz/corpus/<target>/
#                                       and fuzz/crashes/<target>/ once
# A fuzzing run starts from the committed corpus and dictionary; what it
# learns goes to build-fuzz/corpus/<target>/, and an input that crashes,
# leaks or hangs is saved under fuzz/crashes/<target>/. Any finding fails
# the run (exit 1).
set -euo pipefail
cd "$(dirname "$0")/.."

regress=0
seconds=60
minutes=""
jobs=1
while [ $# -gt 0 ]; do
    case "$1" in
        --regress) regress=1; shift ;;
        --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
        *) if [[ "$1" =~ ^[0-9]+$ ]]; then seconds=$1; shift; else break; fi ;;
    esac
done

fuzz/build.sh salvage_fuzz_targets
build=build-fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for t in "${targets[@]}"; do
    if [ ! -x "$build/bin/fuzz_$t" ]; then
        echo "no fuzz target named $t" >&2
        exit 2
    fi
done
if [ -n "$minutes" ]; then
    if ! [[ "$minutes" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
        echo "--minutes and --jobs take whole numbers" >&2
        exit 2
    fi
    seconds=$((minutes * 60 * jobs / ${#targets[@]}))
    [ "$seconds" -lt 1 ] && seconds=1
fi

# Undefined behaviour ends a run like a memory error does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# No length read from a disk may size an allocation near this.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25)

regress_one() {
    local t=$1 bin="$build/bin/fuzz_$1" inputs start
    mapfile -t inputs < <(find "fuzz/corpus/$t" "fuzz/crashes/$t" -type f 2>/dev/null | sort)
    [ ${#inputs[@]} -eq 0 ] && return 0
    start=$SECONDS
    if "$bin" "${limits[@]}" "${inputs[@]}" >"$build/regress-$t.log" 2>&1; then
        echo "regress $t: ${#inputs[@]} inputs, $((SECONDS - start)) s"
    else
        echo "regress $t: FAILED (log: $build/regress-$t.log)" >&2
        tail -40 "$build/regress-$t.log" >&2
        return 1
    fi
}

fuzz_one() {
    local t=$1 bin="$build/bin/fuzz_$1" dict=()
    mkdir -p "$build/corpus/$t" "fuzz/crashes/$t"
    [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
    echo "fuzzing $t for $seconds s" >&2
    if ! "$bin" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="fuzz/crashes/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
        >"$build/fuzz-$t.log" 2>&1; then
        echo "fuzz $t: finding saved under fuzz/crashes/$t/ (log: $build/fuzz-$t.log)" >&2
        grep -E "ERROR|SUMMARY|Test unit written" "$build/fuzz-$t.log" | head -5 >&2 || true
        return 1
    fi
    [ -n "$minutes" ] || grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz-$t.log" | sed "s/^/$t: /" || true
}

# The targets run $jobs at a time; each leaves its status in a file.
status=$(mktemp -d)
trap 'rm -rf "$status"' EXIT
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    if [ $regress -eq 1 ]; then
        (regress_one "$t" || touch "$status/$t") &
    else
        (fuzz_one "$t" || touch "$status/$t") &
    fi
done
wait

if [ -n "$minutes" ]; then
    # The last status line of each run: executions, edges covered (cov),
    # features (ft) and the corpus it ended with.
    printf '%-24s %12s %8s %8s %14s\n' target runs cov ft corpus
    for t in "${targets[@]}"; do
        line=$(grep -E "^#[0-9]+" "$build/fuzz-$t.log" | tail -1 || true)
        runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$line")
        cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$line")
        ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$line")
        corp=$(sed -nE 's/.*corp: ([0-9]+\/[0-9A-Za-z]+).*/\1/p' <<<"$line")
        printf '%-24s %12s %8s %8s %14s\n' "$t" "${runs:--}" "${cov:--}" "${ft:--}" "${corp:--}"
    done
fi

failed=$(ls "$status")
if [ -n "$failed" ]; then
    echo "fuzz targets with findings:" $failed >&2
    exit 1
fi
if [ $regress -eq 1 ]; then
    echo "fuzz regression: 0 failed"
fi
