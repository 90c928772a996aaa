#pragma once
// What two directory clusters found by a sweep say of the FAT volume that
// holds them: its cluster size and the sector cluster 0 lies at, and whether
// their cluster numbers need FAT32.

#include <cstdint>
#include <optional>

#include "common/file_system_kind.h"

namespace salvage::fs {

// The geometry two directory clusters imply: sectors per cluster and the
// sector where cluster 0 would lie.
struct PairGeometry {
    std::uint64_t SPC = 0;
    std::uint64_t Cluster0Start = 0;
};

// The geometry of directory clusters `first` (sector s1, cluster k1) and
// `second` (s2, k2), when both fit one with a power-of-two cluster of at
// most 128 sectors; nullopt otherwise.
std::optional<PairGeometry> pairGeometry(std::uint64_t s1, std::uint64_t k1, std::uint64_t s2, std::uint64_t k2);

// The kind of a FAT volume taken as `chosen` that holds cluster `cluster`:
// FAT32 when the number is beyond what a FAT16 addresses, else `chosen`.
FileSystemKind fatKindHolding(FileSystemKind chosen, std::uint64_t cluster);

}  // namespace salvage::fs
