#include "fs/fat/pair_geometry.h"

namespace salvage::fs {

namespace {

// The largest cluster number a FAT16 directory is taken to hold.
constexpr std::uint64_t kFat16Clusters = 65536;

}  // namespace

std::optional<PairGeometry> pairGeometry(std::uint64_t s1, std::uint64_t k1, std::uint64_t s2, std::uint64_t k2) {
    if (!(k2 > k1 && s2 > s1 && k2 < s2 && k2 < s1)) return std::nullopt;
    const std::uint64_t sectors = s2 - s1, clusters = k2 - k1;
    if (sectors % clusters != 0) return std::nullopt;
    const std::uint64_t q = sectors / clusters;
    if (q == 0 || q > 128 || (q & (q - 1)) != 0) return std::nullopt;
    if (k1 > s1 / q || k2 > s2 / q) return std::nullopt;  // no overflow below
    if (!(k1 * q < s1 && k2 * q < s2)) return std::nullopt;
    if (s1 - k1 * q != s2 - k2 * q) return std::nullopt;
    return PairGeometry{q, s1 - k1 * q};
}

FileSystemKind fatKindHolding(FileSystemKind chosen, std::uint64_t cluster) {
    return cluster > kFat16Clusters ? FileSystemKind::Fat32 : chosen;
}

}  // namespace salvage::fs
