#pragma once
// Works out the sector size of a disk image from its own bytes. An image
// file does not say what sector size the disk it was taken from had; its
// structures do: where the GPT header lies, whether the MBR's entries lead to
// boot sectors when counted in 512- or in 4096-byte sectors, and the
// bytes-per-sector field of the boot sector found there.

#include <cstdint>

#include "storage/partition_listing.h"

namespace salvage::storage {

constexpr std::uint32_t kLargeSectorSize = 4096;

// 512 or 4096 for a disk of `totalUnits` 512-byte units read through `read`.
// In this order: a GPT header at byte 4096 and none at byte 512 gives 4096;
// a boot sector at the start of the disk (a disk without a partition table)
// gives its bytes-per-sector field; otherwise the MBR entries vote: an entry
// whose start, counted in 4096-byte sectors, holds a boot sector that says
// 4096 bytes per sector counts for 4096, one whose start in 512-byte sectors
// holds one that says 512 counts for 512, and 4096 needs more votes than 512.
// Behind an extended entry the logical partitions vote the same way, the
// chain of boot records read once in each sector size. Anything else, an
// unreadable disk included, is 512.
std::uint32_t detectSectorSize(const SectorRead& read, std::uint64_t totalUnits);

// Whether `bytes` is a sector size the program reads devices in.
inline bool isSupportedSectorSize(std::uint32_t bytes) { return bytes == kSectorSize || bytes == kLargeSectorSize; }

}  // namespace salvage::storage
