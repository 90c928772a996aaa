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

size_mib=${1:-2048}
folders=${2:-400}
runs=${3:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
mkdir -p build/bench
img=build/bench/fat32_${size_mib}m.img

if [ ! -f "$img" ]; then
  echo "making $img (${size_mib} MiB FAT32, $folders folders spread over it)..." >&2
  truncate -s "${size_mib}M" "$img.part"
  mkfs.vfat -F 32 -s 8 --invariant "$img.part" >/dev/null
  export MTOOLS_SKIP_CHECK=1
  filler=$(mktemp)
  head -c $(( size_mib * 1024 * 1024 / (folders + 1) / 2 )) /dev/zero > "$filler"
  for i in $(seq 1 "$folders"); do
    mmd -i "$img.part" "::/F$i" "::/F$i/sub"
    # A file between folders pushes the next folder's clusters further out.
    mcopy -i "$img.part" "$filler" "::/F$i/fill.bin"
  done
  rm -f "$filler"
  mv "$img.part" "$img"
fi

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs FAT32 > build/bench/basic.out
printf 'FAT32 image: %s (%d MiB), folders found: %s\n' "$img" $(( bytes / 1048576 )) \
  "$(grep -c 'self' build/bench/basic.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet basic '$img' --fs FAT32"
