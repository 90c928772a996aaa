#pragma once
// A FAT32 volume whose boot sector is gone, told by where its cluster 0
// lies (from its directory clusters) and the FAT copies before it.

#include <cstdint>
#include <optional>

#include "common/file_system_kind.h"
#include "common/partition_params.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

struct FoundFatVolume {
    FileSystemKind kind = FileSystemKind::Unknown;
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // as far as its FAT can address clusters, at most the disk's end
    PartitionParams params;  // its geometry, as the partition search records it
};

// The FAT32 volume with cluster 0 at `cluster0` and `spc` sectors per
// cluster, when two FAT copies are found before it (the first one 32
// reserved sectors after the volume's start); nullopt otherwise.
std::optional<FoundFatVolume> fat32AtCluster0(const VolumeReader& device, std::uint64_t cluster0, std::uint64_t spc,
                                              std::uint64_t diskEnd);

}  // namespace salvage::fs
