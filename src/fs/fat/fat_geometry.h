#pragma once
// Where the structures of a FAT16 or FAT32 volume lie: its FATs, its root
// directory and its cluster area. The FAT readers, the volume, the Basic
// scan and the Deep Search parts read with this; the partition record that
// a scan target and the scanning log carry (PartitionParams) is converted
// to and from it here and nowhere else.

#include <cstdint>

#include "common/partition_params.h"

namespace salvage::fs {

struct FatGeometry {
    std::uint32_t SPF = 0;             // sectors per FAT
    std::uint32_t SPC = 0;             // sectors per cluster
    std::uint32_t RootSectors = 0;     // FAT16: sectors of the root directory; FAT32: 0
    std::uint64_t RootStart = 0;       // FAT16: absolute root sector; FAT32: root cluster
    std::uint32_t ReserveSectors = 0;  // reserved sectors before FAT 1
    std::uint64_t Cluster0Start = 0;   // absolute sector where cluster 0 would begin
    std::uint64_t firstFAT = 0;        // absolute first sector of FAT 1
    std::uint64_t secondFAT = 0;       // absolute first sector of FAT 2; 0: none known

    // The FAT fields of a partition record.
    static FatGeometry from(const PartitionParams& params);
    // Writes the FAT fields into `params`, leaving its other fields as they are.
    void storeInto(PartitionParams& params) const;
    // A partition record that holds this geometry and nothing else.
    PartitionParams params() const;

    // Absolute first sector of `cluster`.
    std::uint64_t clusterSector(std::uint64_t cluster) const { return Cluster0Start + cluster * SPC; }
    // First sector of cluster 2, where the data area begins.
    std::uint64_t dataStart() const { return Cluster0Start + 2ull * SPC; }

    bool operator==(const FatGeometry&) const = default;
};

}  // namespace salvage::fs
