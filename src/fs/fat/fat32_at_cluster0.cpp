#include "fs/fat/fat32_at_cluster0.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/fat_system_row.h"
#include "fs/fat/fat_copy_search.h"
#include "fs/fat/fat_geometry.h"

namespace salvage::fs {

namespace {

// FAT32 reserves 32 sectors before its first FAT unless told otherwise.
constexpr std::uint64_t kFat32Reserved = 32;

}  // namespace

std::optional<FoundFatVolume> fat32AtCluster0(const VolumeReader& device, std::uint64_t cluster0, std::uint64_t spc,
                                              std::uint64_t diskEnd) {
    // Its FATs lie before cluster 0: the first one gives the start, their
    // distance the size of a FAT.
    FatSystemRow row;
    row.PartType = FileSystemKind::Fat32;
    row.Cluster0Start = cluster0;
    row.SPC = spc;
    searchFats(device, row, 0);
    if (row.secondFAT == 0 || row.firstFAT < kFat32Reserved) return std::nullopt;
    FoundFatVolume found;
    found.kind = row.PartType;
    FatGeometry params;
    params.SPC = static_cast<std::uint32_t>(row.SPC);
    params.SPF = static_cast<std::uint32_t>(row.SPF);
    params.RootStart = row.RootStart;
    params.ReserveSectors = kFat32Reserved;
    params.Cluster0Start = cluster0;
    params.firstFAT = row.firstFAT;
    params.secondFAT = row.secondFAT;
    found.params = params.params();
    found.start = row.firstFAT - kFat32Reserved;
    // As far as its FAT can address clusters (128 cells a sector), at most
    // to the disk's end.
    const std::uint64_t addressable = cluster0 + row.SPF * (kSectorSize / 4) * row.SPC;
    found.end = std::min(diskEnd, addressable);
    return found;
}

}  // namespace salvage::fs
