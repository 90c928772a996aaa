#!/usr/bin/env bash
# Times salvage-cli basic on an NTFS volume against a plain sequential read
# (dd bs=1M) of the same range, both from the page cache, over several paired
# runs. The NTFS Basic scan reads the MFT through its run list, so the plain
# read covers the MFT's runs (from record 0's data attribute), one dd a run.
#   bench/ntfs_basic_vs_dd.sh [SIZE_MIB] [FOLDERS] [FILES_PER_FOLDER] [RUNS]
# Making the image needs mkntfs and ntfs-3g (FUSE, root); the image goes to
# build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-1024}
folders=${2:-500}
per_folder=${3:-100}
runs=${4:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
img=$(ntfs_image "$size_mib" "$folders" "$per_folder")
[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }

ref=$(ntfs_mft_read "$img" 2>build/bench/mft.txt)

bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs NTFS > build/bench/ntfs_basic.out
printf 'NTFS image: %s (%d MiB), %s, %s\n' "$img" $(( bytes / 1048576 )) \
  "$(cat build/bench/mft.txt)" "$(grep 'entries' build/bench/ntfs_basic.out)"
paired_timing "$runs" "$ref" "'$cli' --quiet basic '$img' --fs NTFS"
