#pragma once
// Where the structures of an NTFS volume lie: its first sector, its cluster
// size, its MFT and MFT mirror and the sizes of its records. The volume, the
// Basic scan, the volume bitmap and the boot-sector computation read with
// this; the partition record that a scan target and the scanning log carry
// (PartitionParams) is converted to and from it here and nowhere else.

#include <cstdint>

#include "common/partition_params.h"

namespace salvage::fs::ntfs {

struct NtfsGeometry {
    std::uint32_t SPC = 0;            // sectors per cluster
    std::uint64_t Cluster0Start = 0;  // absolute first sector of the volume (cluster 0)
    std::uint64_t mftStart = 0;       // absolute first sector of the MFT; 0: not found
    std::uint64_t mftMirrStart = 0;   // absolute first sector of $MFTMirr; 0: not found
    std::uint32_t mftSize = 0;        // sectors per MFT record; 0: not known
    std::uint32_t indxSize = 0;       // sectors per index record; 0: not known

    // The NTFS fields of a partition record.
    static NtfsGeometry from(const PartitionParams& params);
    // Writes the NTFS fields into `params`, leaving its other fields as they are.
    void storeInto(PartitionParams& params) const;

    bool operator==(const NtfsGeometry&) const = default;
};

}  // namespace salvage::fs::ntfs
