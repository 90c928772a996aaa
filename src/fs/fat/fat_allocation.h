#pragma once
// The FAT as an allocation map: a cluster is in use when its cell in the
// first FAT is not 0 (a bad-cluster mark counts as in use: nothing of a
// recovered file can be read from it). A table whose cell 0 does not hold
// the media mark (0xFFF0.. / 0x0FFFFFF0..: the descriptor byte, all other
// bits set) is no FAT, or a wiped one, and tells nothing.

#include <mutex>

#include "fs/allocation_map.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_sector_source.h"

namespace salvage::fs {

class FatAllocation : public AllocationMap {
public:
    FatAllocation(const VolumeReader& volume, FatCellWidth width, std::uint32_t sectorsPerFat,
                  std::uint64_t firstFatSector, std::uint64_t byteLimit);
    // Over a source the caller keeps alive (tests read from memory).
    FatAllocation(const FatSectorSource& source, FatCellWidth width, std::uint32_t sectorsPerFat,
                  std::uint64_t firstFatSector);

    std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const override;

private:
    std::unique_ptr<DeviceFatSectorSource> ownSource_;
    mutable std::mutex mutex_;
    mutable FatCellReader cells_;
    mutable std::optional<bool> isFat_;  // cell 0 read and checked
    std::uint64_t cellCount_;
};

}  // namespace salvage::fs
