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

size_mib=${1:-2048}
folders=${2:-2000}
per_folder=${3:-10}
runs=${4:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
mkdir -p build/bench
img=build/bench/exfat_${size_mib}m_${folders}x${per_folder}.img

if [ ! -f "$img" ]; then
  echo "making $img (${size_mib} MiB exFAT, $folders folders of $per_folder files each)..." >&2
  [ "$(id -u)" -eq 0 ] || { echo "making the exFAT image needs root (loop device)" >&2; exit 1; }
  truncate -s "${size_mib}M" "$img.part"
  mkfs.exfat "$img.part" >/dev/null
  loop=$(losetup -f --show "$img.part")
  mnt=$(mktemp -d)
  cleanup() { umount "$mnt" 2>/dev/null || true; losetup -d "$loop" 2>/dev/null || true; rmdir "$mnt"; }
  trap cleanup EXIT
  mount.exfat-fuse "$loop" "$mnt"
  # Folders in groups of ten under top folders, each with small files; a
  # filler file after every group spreads the directories over the volume.
  filler_mib=$(( size_mib / 2 / (folders / 10 + 1) ))
  for ((i = 0; i < folders; i++)); do
    dir="$mnt/top$((i / 10))/folder$i"
    mkdir -p "$dir"
    for ((j = 0; j < per_folder; j++)); do echo "file $j of folder $i" > "$dir/file_$j.txt"; done
    if (( i % 10 == 9 && filler_mib > 0 )); then
      head -c "$(( filler_mib * 1048576 ))" /dev/zero > "$mnt/top$((i / 10))/fill.bin"
    fi
  done
  cleanup
  trap - EXIT
  mv "$img.part" "$img"
fi

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs exFAT > build/bench/exfat_basic.out
printf 'exFAT image: %s (%d MiB), %s\n' "$img" $(( bytes / 1048576 )) "$(grep 'entries' build/bench/exfat_basic.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet basic '$img' --fs exFAT"
