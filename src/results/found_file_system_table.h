#pragma once
// FoundFileSystemTable: the file systems the search of a logical drive found
// inside it, other than the one it shows. Cells are texts (numbers in
// decimal); columns by position as named below. Readers find a drive's rows
// by the key in column 0.

#include <array>
#include <string_view>

#include "results/text_table.h"

namespace salvage::results {

enum FoundFileSystemColumn : std::size_t {
    FfsKey = 0,         // "Log|" + the drive's volume path + "|"
    FfsName,            // "Recognised%d": its number within the drive
    FfsType,            // "FAT16", "FAT32", "NTFS" or "exFAT"
    FfsStartSector,     // first sector, within the drive
    FfsEndSector,       // the sector after its end
    FfsSize,            // the size as text
    FfsSPF,             //
    FfsSPC,             //
    FfsRootSectors,     // FAT16: root entries / 16
    FfsRootStart,       // FAT16: first root sector; FAT32: root cluster
    FfsReserveSectors,  //
    FfsCluster0Start,   //
    FfsFirstFAT,        // NTFS: the MFT's first sector
    FfsSecondFAT,       //
    FfsTotalSectors,    // empty
    FfsPartType,        // empty
    FoundFileSystemColumnCount
};

inline constexpr std::array<std::string_view, FoundFileSystemColumnCount> kFoundFileSystemColumns = {
    "Found File System",
    "File System Name",
    "Start Sector",
    "End Sector",
    "Size",
    "SPF",
    "SPC",
    "RootSec",
    "RootStartSec",
    "ReserveSecStart",
    "Cluster0Start",
    "firstFAT",
    "secondFAT",
    "Total Sectors",
    "partType",
    "SNo"};

using FoundFileSystemRow = TextTable<FoundFileSystemColumnCount>::Row;

class FoundFileSystemTable : public TextTable<FoundFileSystemColumnCount> {};

}  // namespace salvage::results
