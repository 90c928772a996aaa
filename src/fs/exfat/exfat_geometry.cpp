/*
 * Converts between cluster numbers, byte offsets and sectors, and derives the root's position from
 * other directory entries. ExfatGeometry::from() collects the values of a scan target, and
 * storeInto() writes them back as partition parameters. The recovery functions keep no state:
 * bitmap length and partition size give the cluster size, which with the up-case table's extent
 * gives the root cluster and then cluster 0.
 */
#include "fs/exfat/exfat_geometry.h"

#include <algorithm>

#include "common/bytes.h"

namespace salvage::fs::exfat {
namespace {
// exFAT clusters reach 32 MiB: 65536 sectors of 512 bytes.
constexpr std::uint64_t kMaxClusterSectors = 65536;
}  // namespace

ExfatGeometry ExfatGeometry::from(const ScanTarget& target, bool bootSectorUnusable) {
    const PartitionParams& p = target.targetParams;
    ExfatGeometry g;
    g.volumeByteOffset = p.partitionByteOffset != 0 ? p.partitionByteOffset : target.firstSector * kSectorSize;
    g.fatByteOffset = p.fatByteOffset;
    g.spf = p.SPF;
    g.spc = p.SPC;
    g.heapClusterOffset = p.heapClusterOffset;
    g.cluster0Start = p.Cluster0Start;
    g.rootCluster = p.RootStart;
    g.bootSectorUnusable = bootSectorUnusable;
    // The comparisons keep the unsigned subtractions from wrapping; a size of 0 makes the later
    // estimate 1 sector per cluster.
    g.partitionSectors = target.partitionEnd > target.partitionStart ? target.partitionEnd - target.partitionStart
                         : target.endSector > target.firstSector     ? target.endSector - target.firstSector
                                                                     : 0;
    return g;
}

std::uint64_t ExfatGeometry::exfatClusterLocation(std::uint32_t cluster) const {
    if (bootSectorUnusable) return cluster0Start + std::uint64_t{cluster} * spc;
    // Cluster 2 is the first of the heap. With spc 8 and heapClusterOffset 32, cluster 5 lies 35
    // clusters in, at byte 143360.
    return (std::uint64_t{cluster} + heapClusterOffset - 2) * clusterBytes();
}

std::uint64_t ExfatGeometry::clusterSector(std::uint32_t cluster) const {
    // In this mode the location is already an absolute sector, so it must not be divided or
    // shifted by the volume start.
    if (bootSectorUnusable) return exfatClusterLocation(cluster);
    return volumeByteOffset / kSectorSize + exfatClusterLocation(cluster) / kSectorSize;
}

std::uint32_t ExfatGeometry::exfatCluster(std::uint64_t byteOffset) const {
    if (clusterBytes() == 0) return 0;
    // Reverses the byte form above: 143360 / 4096 is 35, giving cluster 35 - 32 + 2 = 5, while
    // byte 143361 gives 6.
    const std::uint64_t whole = (byteOffset + clusterBytes() - 1) / clusterBytes();
    return static_cast<std::uint32_t>(whole - heapClusterOffset + 2);
}

void ExfatGeometry::storeInto(PartitionParams& p) const {
    p.SPC = spc;
    p.RootStart = rootCluster;
    p.RootSectors = 0;
    p.Cluster0Start = std::uint64_t{heapClusterOffset} * spc;
    p.heapClusterOffset = heapClusterOffset;
    p.partitionByteOffset = volumeByteOffset;
    p.fatByteOffset = fatByteOffset;
    p.SPF = spf;
    p.firstFAT = fatByteOffset / kSectorSize;
    p.secondFAT = p.firstFAT + spf;
}

std::uint32_t estimateClusterSectors(std::uint64_t bitmapLength, std::uint64_t partitionSectors) {
    const std::uint64_t clusters = 8 * bitmapLength;
    if (clusters == 0) return 1;
    // 1000 bitmap bytes cover 8000 clusters; 100000 sectors give a quotient of 12, rounded down to
    // 8.
    const std::uint64_t quotient = std::min(partitionSectors / clusters, kMaxClusterSectors);
    std::uint64_t power = 1;
    while (power * 2 <= quotient) power *= 2;
    return static_cast<std::uint32_t>(power);
}

std::optional<RecoveredGeometry> rootGeometryFor(std::uint32_t spc, std::uint32_t upcaseCluster,
                                                 std::uint64_t upcaseLength, std::uint64_t rootSector) {
    if (spc == 0 || upcaseCluster < 2) return std::nullopt;
    const std::uint64_t clusterBytes = std::uint64_t{spc} * kSectorSize;
    // At spc 8, a 5836-byte table fills 2 clusters, so a table at cluster 3 puts the root at 5.
    const std::uint64_t upcaseClusters = std::max<std::uint64_t>((upcaseLength + clusterBytes - 1) / clusterBytes, 1);
    const std::uint64_t root = upcaseCluster + upcaseClusters;
    if (root > 0xFFFFFFF6u) return std::nullopt;
    const std::uint64_t rootOffset = std::uint64_t{spc} * root;
    // Cluster 0 would lie before sector 0, and the subtraction below would wrap.
    if (rootOffset > rootSector) return std::nullopt;
    RecoveredGeometry g;
    g.spc = spc;
    g.rootCluster = static_cast<std::uint32_t>(root);
    // Stepping back from the root makes cluster0Start + rootCluster × spc equal rootSector again:
    // 10000 - 40 = 9960.
    g.cluster0Start = rootSector - rootOffset;
    // A Cluster0Start between cluster boundaries is rounded up.
    g.heapClusterOffset = static_cast<std::uint32_t>((g.cluster0Start + spc - 1) / spc);
    return g;
}

std::optional<RecoveredGeometry> recoverRootGeometry(std::uint64_t bitmapLength, std::uint32_t upcaseCluster,
                                                     std::uint64_t upcaseLength, std::uint64_t partitionSectors,
                                                     std::uint64_t rootSector) {
    // The estimate would answer 1 for an empty bitmap, so that case is refused here.
    if (bitmapLength == 0) return std::nullopt;
    return rootGeometryFor(estimateClusterSectors(bitmapLength, partitionSectors), upcaseCluster, upcaseLength,
                           rootSector);
}

std::uint32_t exfatTableChecksum(ByteSpan bytes) {
    std::uint32_t sum = 0;
    // Rotates right by one bit, then adds the byte modulo 2^32, so byte order matters: 1 then 2
    // gives 0x80000002.
    for (const std::uint8_t b : bytes) sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + b;
    return sum;
}

}  // namespace salvage::fs::exfat
