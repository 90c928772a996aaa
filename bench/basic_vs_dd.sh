#!/usr/bin/env bash
# Times salvage-cli basic against a plain sequential read (dd bs=1M) of the
# same FAT32 volume, both from the page cache, and prints the ratio.
#   bench/basic_vs_dd.sh [SIZE_MIB] [FOLDERS]
# Needs mkfs.vfat and mtools; the image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-4096}
folders=${2:-400}
cli=build/bin/salvage-cli
[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
mkdir -p build/bench
img=build/bench/fat32_${size_mib}m.img

if [ ! -f "$img" ]; then
  echo "making $img (${size_mib} MiB FAT32, $folders folders spread over it)..." >&2
  truncate -s "${size_mib}M" "$img"
  mkfs.vfat -F 32 -s 8 --invariant "$img" >/dev/null
  export MTOOLS_SKIP_CHECK=1
  filler=$(mktemp)
  head -c $(( size_mib * 1024 * 1024 / (folders + 1) / 2 )) /dev/zero > "$filler"
  for i in $(seq 1 "$folders"); do
    mmd -i "$img" "::/F$i" "::/F$i/sub"
    # A file between folders pushes the next folder's clusters further out.
    mcopy -i "$img" "$filler" "::/F$i/fill.bin"
  done
  rm -f "$filler"
fi

bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache

t0=$(date +%s.%N)
dd if="$img" of=/dev/null bs=1M status=none
t1=$(date +%s.%N)
"$cli" --quiet basic "$img" --fs FAT32 > build/bench/basic.out
t2=$(date +%s.%N)

dd_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
basic_s=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
printf 'image: %s (%d MiB), folders found: %s\n' "$img" $(( bytes / 1048576 )) \
  "$(grep -c 'self' build/bench/basic.out)"
printf 'dd bs=1M: %.3f s   salvage-cli basic: %.3f s   ratio: %.2f\n' "$dd_s" "$basic_s" \
  "$(awk -v a="$basic_s" -v b="$dd_s" 'BEGIN { print a / b }')"
