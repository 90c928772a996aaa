#!/usr/bin/env bash
# Times salvage-cli basic against a plain sequential read (dd bs=1M) of the
# same FAT32 volume, both from the page cache, over several paired runs, and
# prints both times and the ratio. The Basic FAT sweep reads the whole data
# area, so the whole image is the fair range.
#   bench/basic_vs_dd.sh [SIZE_MIB] [FOLDERS] [RUNS]
# Needs mkfs.vfat and mtools; the image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-2048}
folders=${2:-400}
runs=${3:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
img=$(fat_image 32 "$size_mib" "$folders")

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs FAT32 > build/bench/basic.out
printf 'FAT32 image: %s (%d MiB), folders found: %s\n' "$img" $(( bytes / 1048576 )) \
  "$(grep -c 'self' build/bench/basic.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet basic '$img' --fs FAT32"
