#!/usr/bin/env bash
# Times salvage-cli carve (photo mode) of a card image of PHOTOS photos of
# which one in ten was written in two pieces around the next photo, with
# and without putting the pieces back together (--no-reassembly), over
# several paired runs, and prints both times and the ratio; then how many
# photos came back byte for byte each way.
#   bench/reassembly_vs_plain.sh [PHOTOS] [RUNS]
# Needs cjpeg and python3; the image goes to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/paired_timing.sh

photos=${1:-1000}
runs=${2:-5}
cli=${SALVAGE_CLI:-build/bin/salvage-cli}
mkdir -p build/bench
img=build/bench/split_photos_${photos}.img
sums=build/bench/split_photos_${photos}.sha256

if [ ! -f "$img" ]; then
  echo "making $img ($photos photos, one in ten split)..." >&2
  work=$(mktemp -d)
  # 40 pictures of varied sizes (16-60 KB), used in turn.
  for i in $(seq 1 40); do
    python3 tests/fixtures/camera_media.py photo "bench-$i" $((240 + i * 9 % 160)) $((180 + i * 13 % 120)) |
      cjpeg -quality 90 > "$work/p$i.jpg"
  done
  python3 - "$work" "$photos" "$img.part" "$sums" <<'PY'
import hashlib, sys
work, count, out, sums = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
pics = [open(f"{work}/p{i}.jpg", "rb").read() for i in range(1, 41)]
BLOCK = 4096
pad = lambda b: b + bytes(-len(b) % BLOCK)
img, digests = bytearray(BLOCK), set()
n = 0
while n < count:
    p = pics[n % 40]
    digests.add(hashlib.sha256(p).hexdigest())
    if n % 10 == 3 and n + 1 < count:
        # The first 40 % (in whole blocks), the next photo, the rest.
        cut = max(BLOCK, len(p) * 4 // 10 // BLOCK * BLOCK)
        img += pad(p[:cut]) + pad(pics[(n + 1) % 40]) + pad(p[cut:])
        digests.add(hashlib.sha256(pics[(n + 1) % 40]).hexdigest())
        n += 2
    else:
        img += pad(p)
        n += 1
open(out, "wb").write(img)
open(sums, "w").write("\n".join(sorted(digests)) + "\n")
PY
  rm -rf "$work"
  mv "$img.part" "$img"
fi

[ -x "$cli" ] || { echo "build salvage-cli first (cmake --build build)" >&2; exit 1; }
out=build/bench/split.out
cat "$img" > /dev/null
for mode in "" --no-reassembly; do
  rm -rf "$out"
  "$cli" --quiet carve "$img" --mode photo --dest "$out" --json $mode > build/bench/split.json
  whole=$(find "$out" -type f -exec sha256sum {} + | awk '{print $1}' | grep -cFf "$sums" || true)
  pieces=$(grep -c '"pieces": 2' build/bench/split.json || true)
  printf 'carve %-16s %s files, %s byte for byte as written, %s put together from pieces\n' \
    "${mode:-(reassembly)}" "$(grep -c '"path"' build/bench/split.json)" "$whole" "$pieces"
done
echo "A: carve --no-reassembly, B: carve with reassembly"
paired_timing "$runs" "rm -rf '$out'; '$cli' --quiet carve '$img' --mode photo --dest '$out' --no-reassembly" \
  "rm -rf '$out'; '$cli' --quiet carve '$img' --mode photo --dest '$out'"
