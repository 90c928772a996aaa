#pragma once
// The search for the FAT copies of a FAT volume whose boot sector is gone,
// in the sectors before its cluster 0.

#include <cstdint>

#include "common/fat_system_row.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

// Searches the FAT copies of `row` in the sectors before its cluster 0;
// `limit` sectors at most (0: no limit). Sets firstFAT, and with a second
// copy secondFAT, SPF and the root start.
void searchFats(const VolumeReader& device, FatSystemRow& row, std::uint64_t limit);

}  // namespace salvage::fs
