/*
 * Adds the reserved area and all FAT copies to the boot sector's position, then steps back two
 * clusters, because data begins at cluster 2.
 */
#include "fs/fat/fat32_cluster0.h"

namespace salvage::fs {

std::optional<std::uint64_t> fat32Cluster0(ByteSpan b, std::uint64_t at) {
    if (b.size() < kSectorSize) return std::nullopt;
    const std::uint64_t reserved = le16(b.data(), 14);
    const std::uint64_t fats = b[16];
    const std::uint64_t spf = le32(b.data(), 36);
    const std::uint64_t spc = b[13];
    const std::uint64_t data = at + reserved + fats * spf;
    // Keeps the unsigned subtraction from wrapping.
    if (spc == 0 || data < 2 * spc) return std::nullopt;
    return data - 2 * spc;
}

}  // namespace salvage::fs
