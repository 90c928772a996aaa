#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test, and checks
# the Debian package made from that build; then runs the Basic Search worker
# and its periodic jobs under ThreadSanitizer, replays the fuzz targets'
# corpora under ASan and UBSan and runs the command line on damaged images.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)

# The Debian package of the tree just built: its files, dependencies, manual
# pages, bash completion and what lintian says.
./scripts/check-package.sh build

# Races: a separate tree built with -fsanitize=thread; a report fails the run.
# setarch -R keeps the address layout the sanitizer expects on newer kernels.
# -O1 with line tables builds faster and still names every line in a report.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVAGE_SANITIZE=thread \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DSALVAGE_BUILD_GUI=OFF -DSALVAGE_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target salvage_race_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" setarch "$(uname -m)" -R \
    build-tsan/bin/salvage_race_tests --gtest_filter='RealImages/BasicSearchOnImage.*:BasicSearchDamaged.*:DeepSearchJobs.*:DeepSearchStopped.*'

# Hostile input: every committed fuzz input (fuzz/corpus, fuzz/crashes) run
# once through its target under AddressSanitizer and UndefinedBehaviorSanitizer,
# then salvage-cli of that sanitizer tree on damaged copies of the small
# fixtures (fuzz/robust.sh; --count N for a longer run).
fuzz/run.sh --regress
fuzz/robust.sh
