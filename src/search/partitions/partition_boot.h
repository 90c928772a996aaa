#pragma once
// The boot sectors the partition search looks for: any sector ending in
// 55 AA whose signature names FAT32, FAT16, NTFS or exFAT, with the size in
// sectors its own field gives.

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace salvage::search::partitions {

// The scans, by the codes the mode dialog stores.
enum class PartitionScanMode : std::uint32_t { None = 0, Cylinder = 5, Advanced = 10, Standard = 15 };

struct PartitionBoot {
    std::string type;        // "FAT32", "FAT16", "NTFS" or "exFAT"
    std::uint64_t size = 0;  // sectors, as the boot sector's size field says
};

// Tested in this order: "32" at 85 (FAT32, size at 32), "16" at 57 (FAT16,
// size at 32), "NTFS" at 3 (size at 40, 64 bits), "EXFAT" at 3 (size at
// 72, 64 bits; the standard and advanced scans also want byte 109, the
// cluster shift, not 0). The cylinder scan keeps the low 32 bits of the
// 64-bit sizes. nullopt without 55 AA at 510, without a signature, or for
// a size of 0.
std::optional<PartitionBoot> recognisePartitionBoot(ByteSpan sector, PartitionScanMode mode);

}  // namespace salvage::search::partitions
