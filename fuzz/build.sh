#!/usr/bin/env bash
# Builds TARGET... in the sanitizer tree build-fuzz/: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage hooks. fuzz/run.sh builds
# the fuzz targets in it, fuzz/robust.sh the salvage-cli the robustness run
# starts, so one tree serves both. SALVAGE_JOBS sets the build jobs (nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/install-deps.sh --fuzz

build=build-fuzz
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    # -O1 with line tables: quicker to build than the release flags, and the
    # sanitizers' reports still name every line.
    cmake -S . -B "$build" -GNinja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
        -DSALVAGE_FUZZ=ON -DSALVAGE_SANITIZE=address,undefined \
        -DSALVAGE_BUILD_TESTS=OFF -DSALVAGE_BUILD_GUI=OFF -DSALVAGE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"${SALVAGE_JOBS:-$(nproc)}" --target "$@"
