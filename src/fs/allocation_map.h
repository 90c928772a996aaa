#pragma once
// Which clusters of a volume its own allocation records mark in use now: the
// FAT, the exFAT allocation bitmap or the NTFS volume bitmap. A deleted file
// whose clusters are marked in use has been overwritten, partly or whole, by
// something written after it was deleted.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/partition_params.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

class AllocationMap {
public:
    virtual ~AllocationMap() = default;
    // True when any cluster of [first, first + count) is marked in use, false
    // when none is; nullopt when the map cannot tell (its records could not
    // be read, or the clusters lie outside it). Safe to call from several
    // threads.
    virtual std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const = 0;
};

// The map of the target's volume, read lazily on first use; null for a file
// system without one. `volume` must outlive the map.
std::shared_ptr<const AllocationMap> openAllocationMap(const VolumeReader& volume, const ScanTarget& target);

}  // namespace salvage::fs
