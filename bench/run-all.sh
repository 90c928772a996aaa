#!/usr/bin/env bash
# Runs every whole-command bench and prints one table: each search against a
# plain sequential read (dd bs=1M to /dev/null) of the same range, both from
# the page cache, over paired runs (paired_timing.sh: medians, the smallest
# and largest pair ratio), and the peak resident memory of one run of each
# command, and the median ratio of CPU time (user + system), which tells more
# than the wall time where other work shares the machine. Saving and carving are timed against the read plus a copy of what
# they write (cp -r of one run's output into a fresh folder beside it).
# Carving is also set against the open-source carver when it is installed
# (photorec, Debian's testdisk package), counting the files of each whose
# bytes equal a file planted in the image.
#   bench/run-all.sh [--quick] [--pairs N]
# --quick: 256 MiB images instead of 2 GiB ones. The images are made once
# (build/bench/, reused by the next run; making the exFAT and NTFS ones needs
# root). The table also goes to build/bench/run-all.md.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh
. bench/images.sh

quick=0
pairs=5
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --pairs) pairs=$2; shift ;;
    *) echo "usage: bench/run-all.sh [--quick] [--pairs N]" >&2; exit 2 ;;
  esac
  shift
done
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }

if [ "$quick" = 1 ]; then
  size=256; fat_folders=100; ex_folders=200; ex_files=10; nt_folders=100; nt_files=50
else
  size=2048; fat_folders=400; ex_folders=2000; ex_files=10; nt_folders=400; nt_files=100
fi
fat16_size=$(( size < 2000 ? size : 2000 ))  # FAT16 ends below 2 GiB with 32 KiB clusters

fat32=$(fat_image 32 "$size" "$fat_folders")
fat16=$(fat_image 16 "$fat16_size" "$fat_folders")
exfat=$(exfat_image "$size" "$ex_folders" "$ex_files")
ntfs=$(ntfs_image "$size" "$nt_folders" "$nt_files")
filled=$(filled_image "$size")
raw=$(raw_image "$size")
echo "bench images in $bench_dir: $(du -ch "$bench_dir"/*.img | tail -1 | cut -f1) of disk space" >&2

work=$(mktemp -d "$PWD/$bench_dir/run.XXXXXX")  # absolute: the other carver runs elsewhere
trap 'rm -rf "$work"' EXIT
table=$bench_dir/run-all.md
rows=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

mib() { echo $(( $(stat -c %s "$1") / 1048576 )); }
dd_of() { echo "dd if='$1' of=/dev/null bs=1M status=none"; }

# bench LABEL RANGE_TEXT REF CMD [NOTE]
bench() {
  local label=$1 range=$2 ref=$3 cmd=$4 note=${5:-} rss
  echo "== $label" >&2
  paired_timing "$pairs" "$ref" "$cmd" >&2
  rss=$(peak_rss_kib "$cmd")
  rows+=("$(printf '| %s | %s | %.3f | %.3f | %.2f | %.2f–%.2f | %.2f | %d | %s |' "$label" "$range" "$PT_REF" \
    "$PT_CMD" "$PT_RATIO" "$PT_LOW" "$PT_HIGH" "$PT_CPU_RATIO" $(( rss / 1024 )) "$note")")
}

for img in "$fat32" "$fat16" "$exfat" "$ntfs" "$filled" "$raw"; do cat "$img" > /dev/null; done

ntfs_ref=$(ntfs_mft_read "$ntfs" 2>"$work/mft")
bench "basic FAT32" "image, $(mib "$fat32") MiB" "$(dd_of "$fat32")" "'$cli' --quiet basic '$fat32' --fs FAT32"
bench "basic FAT16" "image, $(mib "$fat16") MiB" "$(dd_of "$fat16")" "'$cli' --quiet basic '$fat16' --fs FAT16"
bench "basic NTFS" "$(cat "$work/mft")" "$ntfs_ref" "'$cli' --quiet basic '$ntfs' --fs NTFS" \
  "$(( nt_folders * nt_files )) files"
bench "basic exFAT" "image, $(mib "$exfat") MiB" "$(dd_of "$exfat")" "'$cli' --quiet basic '$exfat' --fs exFAT" \
  "reads directories only: a ceiling"
bench "deep FAT32" "image, $(mib "$fat32") MiB" "$(dd_of "$fat32")" "'$cli' --quiet deep '$fat32' --fs FAT32"
bench "deep FAT16" "image, $(mib "$fat16") MiB" "$(dd_of "$fat16")" "'$cli' --quiet deep '$fat16' --fs FAT16"
bench "deep exFAT" "image, $(mib "$exfat") MiB" "$(dd_of "$exfat")" "'$cli' --quiet deep '$exfat' --fs exFAT" \
  "$(( ex_folders * ex_files )) files"
bench "deep NTFS" "image, $(mib "$ntfs") MiB" "$(dd_of "$ntfs")" "'$cli' --quiet deep '$ntfs' --fs NTFS" \
  "$(( nt_folders * nt_files )) files"
bench "partitions advanced" "image, $(mib "$filled") MiB" "$(dd_of "$filled")" \
  "'$cli' --quiet partitions '$filled' --mode advanced" "pseudo-random bytes"

# Saving and carving write: the reference reads the image and copies one
# run's output, so both sides write the same bytes.
"$cli" --quiet save "$fat32" --deep --fs FAT32 --dest "$work/save.ref" > /dev/null
bench "save --deep FAT32" "image + $(du -sm "$work/save.ref" | cut -f1) MiB written" \
  "$(dd_of "$fat32"); rm -rf '$work/save.cp'; cp -r '$work/save.ref' '$work/save.cp'" \
  "rm -rf '$work/save'; '$cli' --quiet save '$fat32' --deep --fs FAT32 --dest '$work/save'"
rm -rf "$work/save" "$work/save.cp"

"$cli" --quiet carve "$raw" --mode signature --dest "$work/carve.ref" > /dev/null
carved=$(find "$work/carve.ref" -type f ! -name report.html | wc -l)
intact=$(intact_count "$raw" "$work/carve.ref")
bench "carve signature" "image + $(du -sm "$work/carve.ref" | cut -f1) MiB written" \
  "$(dd_of "$raw"); rm -rf '$work/carve.cp'; cp -r '$work/carve.ref' '$work/carve.cp'" \
  "rm -rf '$work/carve'; '$cli' --quiet carve '$raw' --mode signature --dest '$work/carve'" \
  "$carved files, $intact equal to a planted one"
rm -rf "$work/carve" "$work/carve.cp"

if command -v photorec > /dev/null; then
  # photorec writes its log into the folder it runs in: a folder of its own.
  pr() { echo "rm -rf '$work/pr' && mkdir '$work/pr' && cd '$work/pr' && photorec /log /d '$work/pr/rec' /cmd '$(realpath "$raw")' partition_none,fileopt,everything,enable,search"; }
  sh -c "$(pr)" > /dev/null 2>&1 || true
  pr_files=$(find "$work/pr" -type f -path '*/rec*' | wc -l)
  pr_intact=$(intact_count "$raw" "$work/pr")
  bench "photorec (same image)" "image, $(mib "$raw") MiB" "$(dd_of "$raw")" "$(pr) || true" \
    "$pr_files files, $pr_intact equal to a planted one"
  bench "carve against photorec" "image, $(mib "$raw") MiB" "$(pr) || true" \
    "rm -rf '$work/carve'; '$cli' --quiet carve '$raw' --mode signature --dest '$work/carve'" \
    "ratio: salvage-cli / photorec"
else
  echo "photorec is not installed (Debian package testdisk): no comparison with it" >&2
fi

{
  echo "$(nproc) cores, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after;" \
    "$pairs pairs each; $(date -u +%Y-%m-%d)"
  echo
  echo "| command | range | dd s | salvage-cli s | ratio | spread | CPU ratio | peak RSS MiB | note |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} | tee "$table"
