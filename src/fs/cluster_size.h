#pragma once
// The cluster size a boot sector names, for carving, which works without a
// file system but cuts fragmented files at the blocks the file system
// allocated.

#include <cstdint>

#include "common/bytes.h"

namespace salvage::fs {

// Bytes per cluster of the FAT16, FAT32, exFAT or NTFS boot sector in
// `sector` (its 512 bytes); 0 when it is none of them or its fields are
// absurd (not a power of two, beyond 32 MiB).
std::uint32_t bootSectorClusterBytes(ByteSpan sector);

}  // namespace salvage::fs
