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
"$cli" read "$demo" --sector 0 | od -A d -t x1 | sed -n '28,32p'
"$cli" read "$demo" --sector 2048 | od -A d -t x1 -c | sed -n '1,12p'
