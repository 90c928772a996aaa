#!/usr/bin/env bash
# Makes the demo disk: a 64 MiB MBR disk with one FAT32 partition holding a
# small folder tree, some of whose files are then deleted. Uses real tools
# only (sfdisk, mkfs.vfat, mtools); needs no root.
set -euo pipefail

out=${1:-build/demo/demo.img}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -f "$out"
truncate -s 64M "$out"
printf 'label: dos\nstart=2048, type=c\n' | sfdisk -q "$out"
mkfs.vfat -F 32 -s 1 -n DEMO --invariant --offset 2048 "$out" >/dev/null

part="$out@@1048576"
export MTOOLS_SKIP_CHECK=1
mmd -i "$part" ::/DCIM ::/DCIM/100CANON ::/Documents ::/Documents/Letters ::/Music

# Files with recognisable content: real photos and a real song from the
# carving samples, so that their content checks out as it would on a camera
# card, and text files.
samples="$(cd "$(dirname "$0")/../tests/fixtures/carve_samples" && pwd)"
cp "$samples/plasma.jpg" "$work/IMG_0001.JPG"
cp "$samples/flat_optimized.jpg" "$work/IMG_0002.JPG"
cp "$samples/progressive.jpg" "$work/IMG_0003.JPG"
for i in $(seq 1 40); do echo "Dear friend, line $i of a letter kept on a USB stick."; done > "$work/letter to Anna.txt"
seq 1 20000 > "$work/Budget 2026.csv"
echo "Notes about the trip to Lisbon" > "$work/notes.txt"
cp "$samples/id3.mp3" "$work/song.mp3"

mcopy -i "$part" "$work/IMG_0001.JPG" "$work/IMG_0002.JPG" "$work/IMG_0003.JPG" ::/DCIM/100CANON/
mcopy -i "$part" "$work/letter to Anna.txt" ::/Documents/Letters/
mcopy -i "$part" "$work/Budget 2026.csv" "$work/notes.txt" ::/Documents/
mcopy -i "$part" "$work/song.mp3" ::/Music/

# Keep copies of what is deleted so a demo can compare the recovered bytes.
mkdir -p "$(dirname "$out")/originals"
cp "$work/IMG_0002.JPG" "$work/letter to Anna.txt" "$work/notes.txt" "$(dirname "$out")/originals/"

mdel -i "$part" ::/DCIM/100CANON/IMG_0002.JPG "::/Documents/Letters/letter to Anna.txt" ::/Documents/notes.txt
echo "$out"
