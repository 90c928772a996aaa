#!/usr/bin/env bash
# Times salvage-cli carve (signature mode, the most definitions) against a
# plain sequential read (dd bs=1M) of the same raw image, both from the page
# cache, over several paired runs, and prints both times and the ratio.
# The image is random bytes with a photo of a few MiB, or one of the sample
# files of the tests, at the start of every fourth MiB: the carving loop
# looks at every sector and the file-end rules walk every photo. A carved
# file counts as intact when its bytes equal one of the planted files.
#   bench/carve_vs_dd.sh [SIZE_MIB] [RUNS]
# Needs ImageMagick (convert) for the photos; the image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-1024}
runs=${2:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
img=$(raw_image "$size_mib")

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/carve
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet carve "$img" --mode signature --dest "$out" > "$work/carve.txt"
printf 'raw image: %s (%d MiB); carved: %s; intact (equal to a planted file): %s\n' "$img" "$size_mib" \
  "$(tail -1 "$work/carve.txt")" "$(intact_count "$img" "$out")"
carve="rm -rf '$out'; '$cli' --quiet carve '$img' --mode signature --dest '$out'"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "$carve"

# Beside another carver, where one is installed (Debian's testdisk package):
# its default mode checks the files it carves, as the file-end rules do. It
# writes its log into the folder it runs in, so it runs in one of its own.
if command -v photorec > /dev/null; then
  pr="rm -rf '$work/pr' && mkdir '$work/pr' && cd '$work/pr' && photorec /log /d '$work/pr/rec' /cmd '$(realpath "$img")' partition_none,fileopt,everything,enable,search"
  sh -c "$pr" > /dev/null 2>&1 || true
  printf 'photorec: %s files, intact (equal to a planted file): %s\n' \
    "$(find "$work/pr" -type f -path '*/rec*' | wc -l)" "$(intact_count "$img" "$work/pr")"
  echo "photorec (A) against salvage-cli carve (B):"
  paired_timing "$runs" "$pr || true" "$carve"
fi
