#!/usr/bin/env bash
# Times salvage-cli carve (signature mode, the most definitions) against a
# plain sequential read (dd bs=1M) of the same raw image, both from the page
# cache, over several paired runs, and prints both times and the ratio.
# The image is random bytes with a photo of a few MiB, or one of the sample
# files of the tests, at the start of every fourth MiB: the carving loop
# looks at every sector and the file-end rules walk every photo.
#   bench/carve_vs_dd.sh [SIZE_MIB] [RUNS]
# Needs ImageMagick (convert) for the photos; the image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh

size_mib=${1:-1024}
runs=${2:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}  # another build to compare: SALVAGE_CLI=path
mkdir -p build/bench
img=build/bench/raw_${size_mib}m.img

if [ ! -f "$img" ]; then
  echo "making $img (${size_mib} MiB of random bytes with photos and samples)..." >&2
  work=$(mktemp -d)
  for i in 1 2 3; do
    convert -size 3000x2000 "plasma:fractal" -quality 90 "$work/photo$i.jpg"
  done
  head -c "$(( size_mib * 1048576 ))" /dev/urandom > "$img.part"
  files=("$work"/photo*.jpg tests/fixtures/carve_samples/*)
  i=0
  for (( mib = 1; mib + 4 < size_mib; mib += 4 )); do
    f=${files[$(( i % ${#files[@]} ))]}
    dd if="$f" of="$img.part" bs=1M seek="$mib" conv=notrunc status=none
    i=$(( i + 1 ))
  done
  rm -rf "$work"
  mv "$img.part" "$img"
fi

[ -x "$cli" ] || { echo "build salvage-cli first (./test.sh or cmake --build build)" >&2; exit 1; }
out=build/bench/carve.out
cat "$img" > /dev/null  # into the page cache
rm -rf "$out"
"$cli" --quiet carve "$img" --mode signature --dest "$out" > build/bench/carve.txt
printf 'raw image: %s (%d MiB); carved: %s\n' "$img" "$size_mib" "$(tail -1 build/bench/carve.txt)"
paired_timing "$runs" "dd if='$img' of=/dev/null bs=1M status=none" \
  "rm -rf '$out'; '$cli' --quiet carve '$img' --mode signature --dest '$out'"

# Beside another carver, where one is installed (Debian's testdisk package):
# its default mode checks the files it carves, as the file-end rules do.
if command -v photorec > /dev/null; then
  pr=$(mktemp -d)
  t0=$(now_s)
  photorec /log /d "$pr/rec" /cmd "$img" partition_none,fileopt,everything,enable,search > /dev/null 2>&1 || true
  t1=$(now_s)
  rm -rf "$out"
  t2=$(now_s)
  "$cli" --quiet carve "$img" --mode signature --dest "$out" > /dev/null
  t3=$(now_s)
  printf 'photorec: %s s, %s files; salvage-cli carve: %s s\n' \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')" "$(find "$pr" -type f -name 'f*' | wc -l)" \
    "$(awk -v a="$t2" -v b="$t3" 'BEGIN { printf "%.3f", b - a }')"
  rm -rf "$pr"
fi
