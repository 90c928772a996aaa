#!/usr/bin/env bash
# Times salvage-cli deep --fs FAT32 against a plain sequential read (dd
# bs=1M) of the same image, both from the page cache, over several paired
# runs, and prints both times and the ratio. The Deep sweep reads every
# sector of the range, so the whole image is the fair range. Uses the image
# of basic_vs_dd.sh (made there when missing).
#   bench/deep_fat_vs_dd.sh [SIZE_MIB] [FOLDERS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh

size_mib=${1:-2048}
folders=${2:-400}
runs=${3:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
img=build/bench/fat32_${size_mib}m.img
[ -f "$img" ] || bench/basic_vs_dd.sh "$size_mib" "$folders" 1 >/dev/null

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet deep "$img" --fs FAT32 > build/bench/deep.out
printf 'FAT32 image: %s (%d MiB), folders found: %s\n' "$img" $(( bytes / 1048576 )) \
  "$(grep -c 'self' build/bench/deep.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet deep '$img' --fs FAT32"
