#!/usr/bin/env bash
# Times a Deep Search that also carves what no folder claims
# (deep --carve-unclaimed) against the plain Deep Search of the same image,
# in pairs, on an exFAT and an NTFS card of SIZE_MIB: pseudo-random bytes
# first (the old data of a card used before), then formatted, with FOLDERS
# folders of small files and a few photos. Every free cluster holds bytes,
# so the carving pass reads and tests all of them: the dearest case.
#   bench/deep_carve_vs_plain.sh [SIZE_MIB] [RUNS] [FOLDERS]
# Needs root (loop device, FUSE), exfatprogs, exfat-fuse, ntfs-3g, cjpeg,
# python3; the images go to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-256}
runs=${2:-5}
folders=${3:-20}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
[ -x "$cli" ] || { echo "build salvage-cli first (cmake --build build)" >&2; exit 1; }

# used_card FS: the image of a card of that file system, made once.
used_card() {
  local fs=$1 img filled loop="" mnt i j
  img=$bench_dir/used_${fs}_${size_mib}m.img
  if [ ! -f "$img" ]; then
    filled=$(filled_image "$size_mib")
    echo "making $img (${size_mib} MiB $fs over pseudo-random bytes, $folders folders)..." >&2
    cp "$filled" "$img.part"
    mnt=$(mktemp -d)
    if [ "$fs" = exfat ]; then
      mkfs.exfat "$img.part" >/dev/null
      loop=$(losetup -f --show "$img.part")
      mount.exfat-fuse "$loop" "$mnt"
    else
      mkntfs -F -Q "$img.part" >/dev/null 2>&1
      ntfs-3g "$img.part" "$mnt"
    fi
    for ((i = 0; i < folders; i++)); do
      mkdir -p "$mnt/folder$i"
      for ((j = 0; j < 20; j++)); do echo "file $j of folder $i" > "$mnt/folder$i/file_$j.txt"; done
      python3 tests/fixtures/camera_media.py photo "bench-deep-$i" 320 240 | cjpeg -quality 85 > "$mnt/folder$i/IMG_$i.JPG"
    done
    umount "$mnt"
    [ -n "$loop" ] && losetup -d "$loop"
    rmdir "$mnt"
    mv "$img.part" "$img"
  fi
  echo "$img"
}

for fs in exfat ntfs; do
  img=$(used_card "$fs")
  name=$([ "$fs" = exfat ] && echo exFAT || echo NTFS)
  cat "$img" > /dev/null
  echo "== deep $name, ${size_mib} MiB: plain (A) against --carve-unclaimed (B)"
  paired_timing "$runs" "'$cli' --quiet deep '$img' --fs $name" \
    "'$cli' --quiet deep '$img' --fs $name --carve-unclaimed"
done
