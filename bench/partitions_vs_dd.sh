#!/usr/bin/env bash
# Times salvage-cli partitions --mode advanced (every sector examined for
# boot sectors, MFT mirror records, FAT directories and exFAT entry sets)
# against a plain sequential read (dd bs=1M) of the same image, both from the
# page cache, over several paired runs. The image is filled throughout
# (pseudo-random bytes, no holes), so the sweep reads all of it.
#   bench/partitions_vs_dd.sh [SIZE_MIB] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

size_mib=${1:-4096}
runs=${2:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
img=$(filled_image "$size_mib")
cat "$img" > /dev/null  # into the page cache
"$cli" --quiet partitions "$img" --mode advanced > build/bench/partitions.out
printf 'filled image: %s (%d MiB); %s\n' "$img" "$size_mib" "$(tail -1 build/bench/partitions.out)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" "'$cli' --quiet partitions '$img' --mode advanced"
