#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test, and checks
# the Debian package made from that build; then runs the Basic Search worker
# and its periodic jobs under ThreadSanitizer, replays the fuzz targets'
# corpora under ASan and UBSan and runs the command line on damaged images.
# Prints the time of each stage at the end.
set -euo pipefail
cd "$(dirname "$0")"

stages=()
stage() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    stages+=("$(printf '%-34s %4d s' "$name" $((SECONDS - start)))")
}
# A new build tree is made with Ninja; one made before keeps its generator.
generator() {
    [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"
}

stage "set-up" ./scripts/install-deps.sh
# Line tables are debug information enough for the tests' backtraces (the
# package strips it all) and build a third faster than full information.
configure() {
    cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
}
stage "configure" configure
stage "build" cmake --build build -j"$(nproc)"
run_tests() { (cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600); }
stage "tests" run_tests

# The Debian package of the tree just built: its files, dependencies, manual
# pages, bash completion and what lintian says.
stage "package" ./scripts/check-package.sh build

# Races: a separate tree built with -fsanitize=thread; a report fails the run.
# setarch -R keeps the address layout the sanitizer expects on newer kernels.
# -O1 with line tables builds faster and still names every line in a report.
race_build() {
    cmake -S . -B build-tsan $(generator build-tsan) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVAGE_SANITIZE=thread \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
        -DSALVAGE_BUILD_GUI=OFF -DSALVAGE_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan -j"$(nproc)" --target salvage_race_tests
}
stage "race check: build" race_build
race_run() {
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" setarch "$(uname -m)" -R \
        build-tsan/bin/salvage_race_tests --gtest_filter='RealImages/BasicSearchOnImage.*:BasicSearchDamaged.*:DeepSearchJobs.*:DeepSearchStopped.*'
}
stage "race check: run" race_run

# Hostile input: every committed fuzz input (fuzz/corpus, fuzz/crashes) run
# once through its target under AddressSanitizer and UndefinedBehaviorSanitizer,
# then salvage-cli of that sanitizer tree on damaged copies of the small
# fixtures (fuzz/robust.sh; --count N for a longer run).
stage "fuzz inputs (build and replay)" fuzz/run.sh --regress
stage "damaged images (build and run)" fuzz/robust.sh

echo "== time of each stage ($(nproc) cores)"
printf '  %s\n' "${stages[@]}"
