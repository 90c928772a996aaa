// What the Deep Search FAT sweep recognises in one sector (boot sector,
// directory start, orphan directory sector), and the geometry two directory
// clusters imply: the input is one sector, then four 64-bit numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fs/boot_sector_fields.h"
#include "fs/fat/deep_sector_tests.h"
#include "fs/fat/pair_geometry.h"
#include "search/deep/fat_sector_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage::fs;
    using salvage::search::deep::dirClusterRow;
    if (size < 512) return 0;
    const SectorBytes sector(data, 512);
    const std::uint64_t at = size >= 520 ? data[512] * 0x10000ull : 0;
    (void)bootSectorRow(sector, at);
    if (isDotDirectory(sector)) (void)dirClusterRow(sector, at);
    if (const auto entry = orphanEntry(sector)) (void)entryCluster(sector, *entry);
    (void)isFatStart(data, salvage::FileSystemKind::Fat32);
    (void)isFatStart(data, salvage::FileSystemKind::Fat16);
    if (size >= 512 + 32) {
        std::uint64_t n[4];
        std::memcpy(n, data + 512, sizeof n);
        (void)pairGeometry(n[0], n[1], n[2], n[3]);
    }
    return 0;
}
