#pragma once
// What a search works on (ScanTarget) and where the structures of its file
// system lie (PartitionParams). Every reader computes sector numbers from
// these two records. They sit below the readers because the drive listing
// fills them too; the namespace stays the readers'.

#include <cstdint>
#include <string>

#include "common/drive_item_kind.h"
#include "common/file_system_kind.h"
#include "common/search_mode.h"

namespace salvage::fs {

struct PartitionParams {
    std::uint32_t SPF = 0;             // sectors per FAT; exFAT FatLength
    std::uint32_t SPC = 0;             // sectors per cluster
    std::uint32_t RootSectors = 0;     // FAT16 root entry count / 16
    std::uint64_t RootStart = 0;       // FAT16 root sector; FAT32/exFAT root cluster
    std::uint32_t ReserveSectors = 0;  // reserved sector count
    std::uint64_t Cluster0Start = 0;   // sector where cluster 0 would begin; NTFS volume start
    std::uint64_t firstFAT = 0;        // absolute first sector of FAT 1 (exFAT: volume-relative)
    std::uint64_t secondFAT = 0;       // firstFAT + SPF
    std::uint64_t mftStart = 0;        // NTFS: absolute first sector of the MFT, 0 when not found
    std::uint64_t mftMirrStart = 0;    // NTFS: absolute first sector of $MFTMirr, 0 when not found
    std::uint32_t mftSize = 0;         // NTFS: sectors per MFT record
    std::uint32_t indxSize = 0;        // NTFS: sectors per index record

    // exFAT cell reader values.
    std::uint64_t partitionByteOffset = 0;
    std::uint64_t fatByteOffset = 0;
    std::uint32_t heapClusterOffset = 0;

    bool operator==(const PartitionParams&) const = default;
};

struct ScanTarget {
    std::uint16_t diskNumber = 0;
    std::uint32_t partitionNumber = 0;
    FileSystemKind fileSystem = FileSystemKind::Unknown;
    SearchMode searchMode = SearchMode::None;
    std::uint64_t firstSector = 0;
    std::uint64_t endSector = 0;  // one past the last sector of the range
    std::uint64_t byteLimit = 0;
    std::uint64_t partitionStart = 0;
    std::uint64_t partitionEnd = 0;
    PartitionParams targetParams;

    // Belong to the selection, not stored with the target.
    DriveItemKind selectionKind = DriveItemKind::None;
    FileSystemKind originalFileSystem = FileSystemKind::Unknown;  // the selection's, before relabelling
    std::string devicePath;                                       // the device the search reads
};

}  // namespace salvage::fs
