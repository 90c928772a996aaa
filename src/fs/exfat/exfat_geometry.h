#pragma once
// Where an exFAT volume's structures lie, in the terms the directory reader
// uses, and the pure arithmetic that works the root geometry out from the
// allocation-bitmap and up-case table entries of a root directory when the
// boot sector gave none.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/partition_params.h"

namespace salvage::fs::exfat {

struct ExfatGeometry {
    std::uint64_t partitionByteOffset = 0;  // absolute byte where the volume starts
    std::uint64_t fatByteOffset = 0;        // from the volume start; 0: the FAT's place is not known
    std::uint32_t SPF = 0;                  // FatLength: the FAT's length in sectors
    std::uint32_t SPC = 0;                  // sectors per cluster
    std::uint32_t heapClusterOffset = 0;    // ClusterHeapOffset / SPC
    // The cluster heap's first sector from the volume start (ClusterHeapOffset);
    // with bootSectorUnusable the absolute sector of cluster 0.
    std::uint64_t Cluster0Start = 0;
    std::uint32_t RootStart = 0;  // the root directory's first cluster
    // Addressing without a boot sector: cluster c lies at the absolute sector
    // Cluster0Start + c × SPC.
    bool bootSectorUnusable = false;
    std::uint64_t partitionSectors = 0;  // listed size, for the cluster-size estimate

    // The exFAT fields of a partition record, as they are.
    static ExfatGeometry from(const PartitionParams& params);
    // The same for a scan target, with its extent: the volume start is
    // partitionByteOffset; when the boot sector left it 0 (a formatter that
    // did not know the partition), the scan's first sector.
    static ExfatGeometry from(const ScanTarget& target, bool bootSectorUnusable = false);

    std::uint64_t volumeStartSector() const { return partitionByteOffset / kSectorSize; }
    // First sector of FAT 1 from the volume start.
    std::uint64_t fatSector() const { return fatByteOffset / kSectorSize; }
    std::uint64_t clusterBytes() const { return std::uint64_t{SPC} * kSectorSize; }
    bool fatKnown() const { return fatByteOffset != 0; }
    // The root directory and the cluster size are known.
    bool rootKnown() const { return SPC != 0 && RootStart >= 2; }
    // Byte offset of a cluster within the volume; with bootSectorUnusable the
    // sector Cluster0Start + cluster × SPC instead.
    std::uint64_t exfatClusterLocation(std::uint32_t cluster) const;
    // Absolute first sector of a cluster.
    std::uint64_t clusterSector(std::uint32_t cluster) const;
    // The cluster at a volume byte offset (rounded up between boundaries).
    std::uint32_t exfatCluster(std::uint64_t byteOffset) const;
    // Writes the geometry into a parameter instance the way the exFAT boot
    // sector fills it (Cluster0Start = ClusterHeapOffset from the volume start).
    void storeInto(PartitionParams& p) const;
};

// The root geometry worked out from the allocation bitmap and up-case table
// entries of a root directory, for a volume whose boot sector gave none.
struct RecoveredGeometry {
    std::uint32_t SPC = 0;
    std::uint32_t RootStart = 0;      // the root directory's first cluster
    std::uint64_t Cluster0Start = 0;  // absolute sector of cluster 0
    std::uint32_t heapClusterOffset = 0;
};

// Sectors per cluster from the partition size and the cluster count that the
// bitmap covers (8 clusters a byte). The quotient lies between the cluster
// size and twice it (the FAT and the boot region take less than half a
// volume), so it is rounded down to a power of two; at least 1.
std::uint32_t estimateClusterSectors(std::uint64_t bitmapLength, std::uint64_t partitionSectors);

// The root follows the up-case table: its cluster is the up-case table's
// first cluster plus the clusters the table fills (at least one). The root's
// first sector is `rootSector`. Nullopt when the numbers cannot be a volume.
std::optional<RecoveredGeometry> rootGeometryFor(std::uint32_t spc, std::uint32_t upcaseCluster,
                                                 std::uint64_t upcaseLength, std::uint64_t rootSector);

// estimateClusterSectors, then rootGeometryFor.
std::optional<RecoveredGeometry> recoverRootGeometry(std::uint64_t bitmapLength, std::uint32_t upcaseCluster,
                                                     std::uint64_t upcaseLength, std::uint64_t partitionSectors,
                                                     std::uint64_t rootSector);

// The checksum that the up-case table entry holds for its table.
std::uint32_t exfatTableChecksum(ByteSpan bytes);

}  // namespace salvage::fs::exfat
