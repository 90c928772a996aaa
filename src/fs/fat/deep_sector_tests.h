#pragma once
// What the Deep Search FAT sweep recognises in one 512-byte sector: a FAT
// boot sector, the first sector of a directory cluster ("." and ".."), and a
// sector that looks like the inside of a directory without them (an orphan
// directory sector). Pure tests on the bytes; the sweep keeps the state.

#include <cstdint>
#include <optional>
#include <span>

#include "common/fat_system_row.h"

namespace salvage::fs {

using SectorBytes = std::span<const std::uint8_t, 512>;

// The geometry of a FAT16 or FAT32 boot sector read at sector `sector`;
// nullopt when the sector is none, or its numbers cannot describe a volume
// (no cluster size, cluster 0 before the start of the disk).
std::optional<FatSystemRow> bootSectorRow(SectorBytes b, std::uint64_t sector);

// "." then ".." at the start of the sector.
bool isDotDirectory(SectorBytes b);

// For a sector that looks like the inside of a directory: the index of the
// entry its cluster and time are taken from (the first short entry after
// leading long-name parts, else entry 0); nullopt for any other sector.
std::optional<unsigned> orphanEntry(SectorBytes b);

// The first-cluster field of entry `index` (high half at 20, low at 26).
std::uint32_t entryCluster(SectorBytes b, unsigned index);

}  // namespace salvage::fs
