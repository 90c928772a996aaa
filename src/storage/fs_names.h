#pragma once
// Naming rules for file systems and drive-tree item texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvage::storage {

// "FAT16" when the text contains "FAT16" or is exactly "FAT"; else "FAT32",
// "NTFS", "exFAT" when the text contains that name; else "Unknown". The text
// is trimmed first.
std::string normalizeFsName(std::string_view text);

// The size guess for a range of `end - start` sectors without a known name:
// "NTFS" from 35 GiB, "FAT32" from 1 MiB, "Unknown" below.
std::string guessFsBySize(std::uint64_t startSector, std::uint64_t endSector);

// "Partition - N ( FS )" with N counted from 1.
std::string partitionItemText(std::uint32_t numberFromOne, std::string_view fileSystem);

}  // namespace salvage::storage
