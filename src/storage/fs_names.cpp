/*
 * Supplies the names shown for file systems, with "Unknown" as the fallback, and the text of a
 * partition item.
 */
#include "storage/fs_names.h"

#include <charconv>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "storage/format_size.h"

namespace salvage::storage {

std::string normalizeFsName(std::string_view text) {
    const std::string_view name = fileSystemName(fileSystemKindInText(text));
    return name.empty() ? "Unknown" : std::string(name);
}

std::string guessFsBySize(std::uint64_t startSector, std::uint64_t endSector) {
    // An end at or before the start counts as size 0; a plain unsigned subtraction would wrap and
    // yield "NTFS".
    const std::uint64_t size = endSector > startSector ? endSector - startSector : 0;
    // 35 GiB comes to 73,400,320 sectors.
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
