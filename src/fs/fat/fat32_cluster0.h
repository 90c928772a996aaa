#pragma once
// Where cluster 0 of a FAT32 volume lies by the numbers of its boot sector:
// what tells a boot sector found by a search from the copy a known volume
// keeps, and a found volume from one whose boot sector is gone.

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace salvage::fs {

// The sector where cluster 0 of the FAT32 volume would lie if `b` (512
// bytes) were its boot sector at `at`; nullopt without a cluster size or
// for a cluster 0 before the disk's start.
std::optional<std::uint64_t> fat32Cluster0(ByteSpan b, std::uint64_t at);

}  // namespace salvage::fs
