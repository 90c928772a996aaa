#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in their own tree (build-fuzz/), then either
#   fuzz/run.sh [SECONDS] [TARGET...]   fuzzes each target (all by default) for
#                                       SECONDS (60), one after the other
#   fuzz/run.sh --regress [TARGET...]   runs every input of fuzz/corpus/<target>/
#                                       and fuzz/crashes/<target>/ once
# A fuzzing run starts from the committed corpus and dictionary; what it
# learns goes to build-fuzz/corpus/<target>/, and an input that crashes,
# leaks or hangs is saved under fuzz/crashes/<target>/. Any finding fails
# the run (exit 1).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

regress=0
seconds=60
if [ "${1:-}" = "--regress" ]; then
    regress=1
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi

./scripts/install-deps.sh --fuzz

build=build-fuzz
export CCACHE_BASEDIR="$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
    # -O1 with line tables: quicker to build than the release flags, and the
    # sanitizers' reports still name every line.
    cmake -S . -B "$build" -GNinja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
        -DSALVAGE_FUZZ=ON -DSALVAGE_SANITIZE=address,undefined \
        -DSALVAGE_BUILD_TESTS=OFF -DSALVAGE_BUILD_GUI=OFF -DSALVAGE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target salvage_fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# Undefined behaviour ends a run like a memory error does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# No length read from a disk may size an allocation near this.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25)

failed=()
for t in "${targets[@]}"; do
    bin="$build/bin/fuzz_$t"
    if [ ! -x "$bin" ]; then
        echo "no fuzz target named $t" >&2
        exit 2
    fi
    if [ $regress -eq 1 ]; then
        mapfile -t inputs < <(find "fuzz/corpus/$t" "fuzz/crashes/$t" -type f 2>/dev/null | sort)
        [ ${#inputs[@]} -eq 0 ] && continue
        start=$SECONDS
        if "$bin" "${limits[@]}" "${inputs[@]}" >"$build/regress-$t.log" 2>&1; then
            echo "regress $t: ${#inputs[@]} inputs, $((SECONDS - start)) s"
        else
            echo "regress $t: FAILED (log: $build/regress-$t.log)" >&2
            tail -40 "$build/regress-$t.log" >&2
            failed+=("$t")
        fi
        continue
    fi
    mkdir -p "$build/corpus/$t" "fuzz/crashes/$t"
    dict=()
    [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
    echo "fuzzing $t for $seconds s" >&2
    if ! "$bin" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="fuzz/crashes/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
        >"$build/fuzz-$t.log" 2>&1; then
        failed+=("$t")
        echo "fuzz $t: finding saved under fuzz/crashes/$t/ (log: $build/fuzz-$t.log)" >&2
        grep -E "ERROR|SUMMARY|Test unit written" "$build/fuzz-$t.log" | head -5 >&2 || true
    fi
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz-$t.log" | sed "s/^/$t: /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets with findings: ${failed[*]}" >&2
    exit 1
fi
if [ $regress -eq 1 ]; then
    echo "fuzz regression: 0 failed"
fi
