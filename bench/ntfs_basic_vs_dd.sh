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

size_mib=${1:-1024}
folders=${2:-500}
per_folder=${3:-100}
runs=${4:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
mkdir -p build/bench
img=build/bench/ntfs_${size_mib}m_${folders}x${per_folder}.img

if [ ! -f "$img" ]; then
  echo "making $img (${size_mib} MiB NTFS, $folders folders of $per_folder files each)..." >&2
  truncate -s "${size_mib}M" "$img.part"
  mkntfs -F -Q "$img.part" >/dev/null 2>&1
  mnt=$(mktemp -d)
  cleanup() { umount "$mnt" 2>/dev/null || true; rmdir "$mnt"; }
  trap cleanup EXIT
  ntfs-3g "$img.part" "$mnt"
  for ((i = 0; i < folders; i++)); do
    dir="$mnt/top$((i / 50))/folder$i"
    mkdir -p "$dir"
    (cd "$dir" && for ((j = 0; j < per_folder; j++)); do echo "file $j of folder $i" > "file_$j.txt"; done)
  done
  cleanup
  trap - EXIT
  mv "$img.part" "$img"
fi
[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }

# The MFT's runs: "VCN LCN Length" rows (hexadecimal clusters) under the data
# attribute of record 0.
cluster=$(ntfsinfo -m "$img" 2>/dev/null | awk '/Cluster Size:/ { print $3; exit }')
runs_hex=$(ntfsinfo -i 0 -v "$img" 2>/dev/null |
  awk '/Dumping attribute \$DATA/ { d = 1; next } /Dumping attribute/ { d = 0 }
       d && /Runlist:/ { r = 1; next } d && r && $1 ~ /^0x/ { print $2, $3; next } { r = 0 }')
[ -n "$cluster" ] && [ -n "$runs_hex" ] || { echo "cannot read the MFT's runs with ntfsinfo" >&2; exit 1; }
ref="" mft_bytes=0
while read -r lcn len; do
  ref+="dd if='$img' of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=$(( lcn * cluster )) count=$(( len * cluster )) status=none; "
  mft_bytes=$(( mft_bytes + len * cluster ))
done <<< "$runs_hex"

bytes=$(stat -c %s "$img")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet basic "$img" --fs NTFS > build/bench/ntfs_basic.out
printf 'NTFS image: %s (%d MiB), MFT %d MiB in %d run(s), %s\n' "$img" $(( bytes / 1048576 )) \
  $(( mft_bytes / 1048576 )) "$(wc -l <<< "$runs_hex")" "$(grep 'entries' build/bench/ntfs_basic.out)"
paired_timing "$runs" "$ref" "'$cli' --quiet basic '$img' --fs NTFS"
