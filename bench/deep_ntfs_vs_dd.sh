#!/usr/bin/env bash
# Times salvage-cli deep --fs NTFS against a plain sequential read (dd
# bs=1M) of the same image, both from the page cache, over several paired
# runs. The Deep sweep reads every sector, then rebuilds the tree from every
# MFT and index record, so the time covers the rebuild of all records too.
#   bench/deep_ntfs_vs_dd.sh [SIZE_MIB] [FOLDERS] [FILES_PER_FOLDER] [RUNS]
# Uses (and makes when missing) the image of ntfs_basic_vs_dd.sh; the
# defaults make one of over 100,000 records.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh

size_mib=${1:-1024}
folders=${2:-1000}
per_folder=${3:-100}
runs=${4:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
img=build/bench/ntfs_${size_mib}m_${folders}x${per_folder}.img
[ -f "$img" ] || bench/ntfs_basic_vs_dd.sh "$size_mib" "$folders" "$per_folder" 1 >/dev/null

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
start=$(date +%s.%N)
"$cli" --quiet deep "$img" --fs NTFS > build/bench/deep_ntfs.out
end=$(date +%s.%N)
printf 'NTFS image: %s (%d MiB), %s; one Deep Search: %.2f s\n' "$img" $(( bytes / 1048576 )) \
  "$(grep 'entries' build/bench/deep_ntfs.out)" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet deep '$img' --fs NTFS"
