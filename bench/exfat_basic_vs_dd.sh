#!/usr/bin/env bash
# Times salvage-cli basic on an exFAT volume against a plain sequential read
# (dd bs=1M) of the WHOLE volume, both from the page cache, over several
# paired runs. The exFAT Basic scan reads only the directories (and the FAT
# cells of their chains), a small part of the volume, so the comparison with
# a read of the whole volume is a ceiling, not a like-for-like range: the scan
# must stay well below it however many folders and files the volume holds.
#   bench/exfat_basic_vs_dd.sh [SIZE_MIB] [FOLDERS] [FILES_PER_FOLDER] [RUNS]
# Making the image needs root (a loop device), mkfs.exfat and exfat-fuse; the
# image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-2048}
folders=${2:-2000}
per_folder=${3:-10}
runs=${4:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
img=$(exfat_image "$size_mib" "$folders" "$per_folder")

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs exFAT > build/bench/exfat_basic.out
printf 'exFAT image: %s (%d MiB), %s\n' "$img" $(( bytes / 1048576 )) "$(grep 'entries' build/bench/exfat_basic.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet basic '$img' --fs exFAT"
