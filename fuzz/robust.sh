#!/usr/bin/env bash
# The robustness run: salvage-cli built with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/, beside the fuzz targets) on
# damaged copies of the test fixtures (fuzz/mutate.py), every command checked
# against the invariants of fuzz/robust_checks.py.
#   fuzz/robust.sh                 the quick run of ./test.sh: the small
#                                  fixtures, 100 cases (about 750 commands)
#   fuzz/robust.sh --count N       N cases over every fixture
#   fuzz/robust.sh --count N --minutes M --jobs J --seed S ...
#                                  any option of fuzz/robust.py
# A finding that fuzz/robust_known.txt does not list fails the run; each
# finding names its case, and `fuzz/mutate.py --case NAME --out FILE` makes
# its image again.
set -euo pipefail
cd "$(dirname "$0")/.."

SALVAGE_JOBS=${SALVAGE_JOBS:-4} fuzz/build.sh salvage-cli >/dev/null
if [ $# -eq 0 ]; then
    set -- --quick --count 100 --jobs 2
fi
exec python3 fuzz/robust.py --cli build-fuzz/bin/salvage-cli "$@"
