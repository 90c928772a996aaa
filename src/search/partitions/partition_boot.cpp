#include "search/partitions/partition_boot.h"

namespace salvage::search::partitions {

std::optional<PartitionBoot> recognisePartitionBoot(ByteSpan b, PartitionScanMode mode) {
    if (!hasBootSignature(b)) return std::nullopt;
    PartitionBoot boot;
    const bool cylinder = mode == PartitionScanMode::Cylinder;
    if (bytesEqual(b, 85, "32")) {
        boot = {"FAT32", le32(b.data(), 32)};
    } else if (bytesEqual(b, 57, "16")) {
        boot = {"FAT16", le32(b.data(), 32)};
    } else if (bytesEqual(b, 3, "NTFS")) {
        boot = {"NTFS", le64(b.data(), 40)};
    } else if (bytesEqual(b, 3, "EXFAT") && (cylinder || b[109] != 0)) {
        boot = {"exFAT", le64(b.data(), 72)};
    } else {
        return std::nullopt;
    }
    if (cylinder) boot.size &= 0xFFFFFFFFu;
    if (boot.size == 0) return std::nullopt;
    return boot;
}

}  // namespace salvage::search::partitions
