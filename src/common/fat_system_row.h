#pragma once
// A FAT file system as Deep Search knows it: the geometry one boot sector
// gives (a BootSectorTable row), or the one the analysis accepted, from a
// boot sector or worked out from directory clusters (a FileSystemTable row).
// A FileSystemTable row's number is its position plus one.

#include <cstdint>

#include "common/file_system_kind.h"

namespace salvage {

struct FatSystemRow {
    std::uint64_t Sector = 0;  // of the boot sector; 0 when worked out without one
    // 0 in the five cells below means not known: the scan's own working
    // parameters stand in for it.
    std::uint64_t SPF = 0;
    std::uint64_t SPC = 0;
    std::uint64_t RootSectors = 0;  // FAT16: sectors of the fixed root directory
    std::uint64_t RootStart = 0;    // FAT16: its first sector; FAT32: the root cluster
    std::uint64_t ReserveSectors = 0;
    std::uint64_t Cluster0Start = 0;  // where cluster 0 would begin
    std::uint64_t firstFAT = 0;
    std::uint64_t secondFAT = 0;
    std::uint64_t TotalSectors = 0;  // one past the volume's last sector
    FileSystemKind PartType = FileSystemKind::Unknown;
    std::uint64_t EndSector = 0;
    bool fatSearched = false;  // the FAT position had to be searched for

    bool operator==(const FatSystemRow&) const = default;
};

}  // namespace salvage
