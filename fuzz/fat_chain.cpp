// FAT chain walking. Input: a 16-byte header, then the FAT's sectors.
//   0  u8   bit 0: 32-bit cells (FAT32) rather than 16-bit ones
//   1  u8   bit 0: the walk stops at "known folders" (clusters ≡ 0 mod 7)
//   4  u32  first cluster
//   8  u32  sectors per FAT (clamped to the FAT's sectors + 8)
//  12  u32  clusters the file needs (its complete chain is read)
// The FAT starts at sector 0 of the input; reads beyond it fail.

#include "fs/fat/fat_chain.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/fat/fat_sector_source.h"
#include "input_sectors.h"

namespace {

using namespace salvage;

std::uint32_t le32At(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    const FileSystemKind fileSystem = (data[0] & 1) ? FileSystemKind::Fat32 : FileSystemKind::Fat16;
    const fs::KnownFolderTest known =
        (data[1] & 1) ? fs::KnownFolderTest([](std::uint32_t c) { return c % 7 == 0; }) : fs::KnownFolderTest();
    const std::uint32_t first = le32At(data + 4);
    const fuzz::InputSectors fat(data + 16, size - 16);
    const auto spf = static_cast<std::uint32_t>(std::min<std::uint64_t>(le32At(data + 8), fat.count() + 8));
    const std::uint64_t fileClusters = le32At(data + 12);

    const auto listing = fs::getFatChain(first, fileSystem, spf, 0, fat, known);
    (void)fs::chainData(listing, 100, 4);

    fs::FatCellReader cells(fat, fs::cellWidthFor(fileSystem), spf, 0);
    if (auto chain = fs::readCompleteChain(cells, first, fileClusters)) (void)fs::chainData(*chain, 0, 1);
    return 0;
}
