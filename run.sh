#!/usr/bin/env bash
# Sets up a fresh machine, builds, makes the demo disk image and runs the
# recovery on it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target salvage-cli salvage_definitions

demo=build/demo/demo.img
./scripts/make-demo-image.sh "$demo" >/dev/null
cli=build/bin/salvage-cli

echo "== Demo disk: $demo (an MBR disk with a FAT32 partition; three files were deleted)"
echo "== Its partition table and boot sector (salvage-cli read):"
"$cli" read "$demo" --sector 0 | od -v -A d -t x1 | sed -n '28,32p'
"$cli" read "$demo" --sector 2048 | od -v -A d -t x1 -c | sed -n '1,12p'

echo "== The demo disk as the drive tree lists it (salvage-cli drives):"
"$cli" --image "$demo" drives
echo "== Partition parameters of partition 1 (salvage-cli params):"
"$cli" --quiet params "$demo" -p 1 | sed -n '/workingParams/,/indxSize/p'
echo "== Basic Search of partition 1 (salvage-cli basic):"
"$cli" --quiet basic "$demo" -p 1
echo "== A folder holding deleted files, deleted ones marked D (salvage-cli ls):"
"$cli" --quiet ls "$demo" -p 1 Root/Documents
recovered="$(dirname "$demo")/recovered"
rm -rf "$recovered"
echo "== Saving everything into $recovered (salvage-cli save):"
"$cli" --quiet save "$demo" -p 1 --dest "$recovered"

# A deleted file without a long name comes back under its 8.3 name with '_'
# in place of its first letter; look for either form, in any case.
status=0
for original in "$(dirname "$demo")"/originals/*; do
    name=$(basename "$original")
    found=$(find "$recovered" -type f \( -iname "$name" -o -iname "_${name:1}" \) | head -n 1)
    if [ -n "$found" ] && cmp -s "$original" "$found"; then
        echo "recovered: $name (identical) as ${found#"$recovered"/}"
    else
        echo "NOT recovered: $name" >&2
        status=1
    fi
done
exit "$status"
