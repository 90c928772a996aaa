#pragma once
// FileSystemTable: one row per file system that the Deep Search analysis
// accepted. The row number plus one is the file system's number. Cells are
// decimal texts; columns by position as named below.

#include <array>
#include <string_view>

#include "results/text_table.h"

namespace salvage::results {

// Column positions of FileSystemTable.
enum FileSystemColumn : std::size_t {
    FsSector = 0,      // "Sector": sector of the boot sector
    FsSPF,             // "SPF"
    FsSPC,             // "SPC"
    FsRootSectors,     // "Root Sectors"
    FsRootStart,       // "Root Start"
    FsReserveSectors,  // "Reserve Sectors"
    FsCluster0Start,   // "Cluster0Start"
    FsFirstFAT,        // "firstFAT"
    FsSecondFAT,       // "secondFAT"
    FsTotalSectors,    // "TotalSectors": one past the volume's last sector
    FsPartType,        // "PartType": "FAT16" or "FAT32"
    FsEndSector,       // "End Sector"
    FsRead_4_fat_0,    // "Read_4_fat_0": "1" when the FAT position had to be searched for
    FileSystemColumnCount
};

inline constexpr std::array<std::string_view, FileSystemColumnCount> kFileSystemColumns = {
    "Sector",   "SPF",       "SPC",          "Root Sectors", "Root Start", "Reserve Sectors", "Cluster0Start",
    "firstFAT", "secondFAT", "TotalSectors", "PartType",     "End Sector", "Read_4_fat_0"};

using FileSystemRow = TextTable<FileSystemColumnCount>::Row;

class FileSystemTable : public TextTable<FileSystemColumnCount> {};

}  // namespace salvage::results
