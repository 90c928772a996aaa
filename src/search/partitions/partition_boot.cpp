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
    // The size counts the file system's own sectors: 4096 bytes on a 4Kn
    // disk (exFAT: 2 to the power of byte 108; the others: the field at 11).
    const std::uint32_t bytes = boot.type == "exFAT" ? (b[108] >= 9 && b[108] <= 12 ? 1u << b[108] : 0u)
                                                     : le16(b.data(), 11);
    if (bytes == 1024 || bytes == 2048 || bytes == 4096) boot.unit = bytes / kSectorSize;
    if (boot.size > UINT64_MAX / boot.unit) return std::nullopt;
    boot.size *= boot.unit;
    return boot;
}

std::optional<std::uint64_t> backupDistance(ByteSpan b, const PartitionBoot& boot) {
    if (boot.type == "FAT32") {
        const std::uint64_t backup = le16(b.data(), 50);
        if (backup == 0 || backup == 0xFFFF || backup >= le16(b.data(), 14)) return std::nullopt;
        return backup * boot.unit;
    }
    if (boot.type == "exFAT") return std::uint64_t{12} * boot.unit;
    if (boot.type == "NTFS") return boot.size;
    return std::nullopt;
}

bool sameVolumeFields(ByteSpan a, ByteSpan b, const std::string& type) {
    // FAT32: BPB and extended BPB up to the type text (11..89); exFAT: the
    // offsets, lengths and serial (64..105, before the volume flags); NTFS:
    // BPB, MFT positions and serial (11..79).
    std::size_t from = 11, to = 90;
    if (type == "exFAT") {
        from = 64;
        to = 106;
    } else if (type == "NTFS") {
        to = 80;
    }
    if (a.size() < to || b.size() < to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace salvage::search::partitions
