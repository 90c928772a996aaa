#include "storage/fs_names.h"

#include <charconv>

#include "common/bytes.h"
#include "storage/format_size.h"

namespace salvage::storage {

std::string normalizeFsName(std::string_view text) {
    const std::string t = trimmed(text);
    auto has = [&](std::string_view part) { return t.find(part) != std::string::npos; };
    if (has("FAT16") || t == "FAT") return "FAT16";
    if (has("FAT32")) return "FAT32";
    if (has("NTFS")) return "NTFS";
    if (has("exFAT")) return "exFAT";
    return "Unknown";
}

std::string guessFsBySize(std::uint64_t startSector, std::uint64_t endSector) {
    const std::uint64_t size = endSector > startSector ? endSector - startSector : 0;
    constexpr std::uint64_t k35GiB = 35ull * 1024 * 1024 * 1024 / kSectorSize;  // in sectors
    constexpr std::uint64_t k1MiB = 2048;
    if (size >= k35GiB) return "NTFS";
    if (size >= k1MiB) return "FAT32";
    return "Unknown";
}

std::string partitionItemText(std::uint32_t numberFromOne, std::string_view fileSystem) {
    return "Partition - " + std::to_string(numberFromOne) + " ( " + std::string(fileSystem) + " )";
}

}  // namespace salvage::storage
