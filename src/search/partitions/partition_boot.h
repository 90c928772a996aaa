#pragma once
// The boot sectors the partition search looks for: any sector ending in
// 55 AA whose signature names FAT32, FAT16, NTFS or exFAT, with the size in
// sectors its own field gives.

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace salvage::fs {
class Driver;
}

namespace salvage::search::partitions {

// The scans, by the codes the mode dialog stores.
enum class PartitionScanMode : std::uint32_t { None = 0, Cylinder = 5, Advanced = 10, Standard = 15 };

struct PartitionBoot {
    std::string type;        // "FAT32", "FAT16", "NTFS" or "exFAT"
    std::uint64_t size = 0;  // 512-byte units: the size field times `unit`
    // 512-byte units per sector of the file system, from its bytes-per-sector
    // field (1 when that field holds no sector size).
    std::uint32_t unit = 1;
    // The file system the signature names; its driver knows the fields.
    const fs::Driver* driver = nullptr;
};

// Tested in the drivers' order (fs/drivers.cpp), each by its own
// partition-search signature: "32" at 85 (FAT32, size at 32), "16" at 57
// (FAT16, size at 32, else the 16-bit one at 19), "NTFS" at 3 (size at 40,
// 64 bits), "EXFAT" at 3 (size at 72, 64 bits; the standard and advanced
// scans also want byte 109, the cluster shift, not 0). The cylinder scan keeps the low 32 bits
// of the 64-bit sizes. nullopt without 55 AA at 510, without a signature,
// or for a size of 0.
std::optional<PartitionBoot> recognisePartitionBoot(ByteSpan sector, PartitionScanMode mode);

// How far past a boot sector its file system keeps the copy, in 512-byte
// units: FAT32 at its backup-sector field (offset 50), exFAT 12 sectors on,
// NTFS in the last sector of the volume (the size field on). nullopt when
// there is none (FAT16, a FAT32 field of 0).
std::optional<std::uint64_t> backupDistance(ByteSpan sector, const PartitionBoot& boot);

// Whether two boot sectors describe the same volume: the same geometry and
// serial number, the fields a copy repeats.
bool sameVolumeFields(ByteSpan a, ByteSpan b, const PartitionBoot& boot);

}  // namespace salvage::search::partitions
