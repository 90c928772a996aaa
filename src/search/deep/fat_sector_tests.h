#pragma once
// The Deep Search FAT sweep's row of a directory cluster's first sector; the
// tests on one sector's bytes are the FAT driver's (fs/fat/deep_sector_tests.h).

#include <cstdint>

#include "fs/fat/deep_sector_tests.h"
#include "search/deep/deep_tables.h"

namespace salvage::search::deep {

using fs::bootSectorRow;
using fs::entryCluster;
using fs::isDotDirectory;
using fs::orphanEntry;
using fs::SectorBytes;

// The DirClusterTable row of a directory's first sector (isDotDirectory).
DirClusterRow dirClusterRow(SectorBytes b, std::uint64_t sector);

}  // namespace salvage::search::deep
