#!/usr/bin/env bash
# Times salvage-cli image of a healthy device against dd bs=1M iflag=direct
# copying the same device into an image file, over several paired runs, and
# prints both times and the ratio. The device is a loop device over a test
# image (as root, where losetup works), else the FUSE test device
# (build/bin/failing_device, no bad sectors) serving it.
#   bench/image_vs_dd.sh [SIZE_MIB] [RUNS]
# The image, the copies and the mount point go to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh

size_mib=${1:-1024}
runs=${2:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
mkdir -p build/bench
src=build/bench/image_source_${size_mib}m.img
if [ ! -f "$src" ]; then
  echo "making $src (${size_mib} MiB of random data)..." >&2
  head -c $(( size_mib * 1024 * 1024 )) /dev/urandom > "$src.part"
  mv "$src.part" "$src"
fi

loop=""
mnt=""
cleanup() {
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  if [ -n "$mnt" ]; then fusermount3 -u "$mnt" 2>/dev/null || true; fi
  rm -f build/bench/image_copy.img build/bench/image_copy.img.map build/bench/dd_copy.img
}
trap cleanup EXIT

if [ "$(id -u)" -eq 0 ] && loop=$(losetup --find --show --read-only "$src" 2>/dev/null); then
  dev=$loop
  kind="loop device $loop"
else
  loop=""
  mnt=$(realpath build/bench)/mnt
  mkdir -p "$mnt"
  build/bin/failing_device "$mnt" --image "$src" &
  for _ in $(seq 1 100); do [ -f "$mnt/disk.img" ] && break; sleep 0.05; done
  dev=$mnt/disk.img
  kind="FUSE test device $dev"
fi
printf 'source: %s (%d MiB)\n' "$kind" "$size_mib"

copy=build/bench/image_copy.img
ddcopy=build/bench/dd_copy.img
paired_timing "$runs" \
  "rm -f $ddcopy; dd if=$dev of=$ddcopy bs=1M iflag=direct" \
  "rm -f $copy $copy.map; $cli --quiet image $dev --out $copy"
cmp "$src" "$copy" && echo "the image equals the source"
