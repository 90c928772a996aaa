/*
 * Converts between cluster numbers, sectors and byte offsets, and derives a root directory's
 * geometry from its bitmap and up-case entries. Geometry comes in from partition parameters or a
 * scan target and goes back through storeInto. bootSectorUnusable switches the unit and the origin
 * of cluster addresses, so callers wanting a sector go through clusterSector, which handles both
 * cases.
 */
#include "fs/exfat/exfat_geometry.h"

#include <algorithm>

#include "common/bytes.h"

namespace salvage::fs::exfat {
namespace {
// exFAT clusters reach 32 MiB: 65536 sectors of 512 bytes.
constexpr std::uint64_t kMaxClusterSectors = 65536;
}  // namespace

// partitionSectors and bootSectorUnusable keep their defaults here; the scan target overload sets
// them.
ExfatGeometry ExfatGeometry::from(const PartitionParams& p) {
    ExfatGeometry g;
    g.partitionByteOffset = p.partitionByteOffset;
    g.fatByteOffset = p.fatByteOffset;
    g.SPF = p.SPF;
    g.SPC = p.SPC;
    g.heapClusterOffset = p.heapClusterOffset;
    g.Cluster0Start = p.Cluster0Start;
    g.RootStart = static_cast<std::uint32_t>(p.RootStart);
    return g;
}

ExfatGeometry ExfatGeometry::from(const ScanTarget& target, bool bootSectorUnusable) {
    ExfatGeometry g = from(target.targetParams);
    if (g.partitionByteOffset == 0) g.partitionByteOffset = target.firstSector * kSectorSize;
    g.bootSectorUnusable = bootSectorUnusable;
    // The partition bounds win over the scanned sectors; if neither range is ascending the size is
    // 0, which also avoids an unsigned wrap.
    g.partitionSectors = target.partitionEnd > target.partitionStart ? target.partitionEnd - target.partitionStart
                         : target.endSector > target.firstSector     ? target.endSector - target.firstSector
                                                                     : 0;
    return g;
}

std::uint64_t ExfatGeometry::exfatClusterLocation(std::uint32_t cluster) const {
    if (bootSectorUnusable) return Cluster0Start + std::uint64_t{cluster} * SPC;
    // The heap begins with cluster 2. With SPC 8 and heapClusterOffset 512, cluster 5 gives 515 ×
    // 4096 = 2109440 bytes, which is sector 4120 of the volume.
    return (std::uint64_t{cluster} + heapClusterOffset - 2) * clusterBytes();
}

std::uint64_t ExfatGeometry::clusterSector(std::uint32_t cluster) const {
    if (bootSectorUnusable) return exfatClusterLocation(cluster);
    return partitionByteOffset / kSectorSize + exfatClusterLocation(cluster) / kSectorSize;
}

std::uint32_t ExfatGeometry::exfatCluster(std::uint64_t byteOffset) const {
    // An unknown cluster size would divide by zero below.
    if (clusterBytes() == 0) return 0;
    const std::uint64_t whole = (byteOffset + clusterBytes() - 1) / clusterBytes();
    return static_cast<std::uint32_t>(whole - heapClusterOffset + 2);
}

void ExfatGeometry::storeInto(PartitionParams& p) const {
    p.SPC = SPC;
    p.RootStart = RootStart;
    p.RootSectors = 0;
    // Derived from heapClusterOffset, not copied, so the stored value is relative to the volume
    // start.
    p.Cluster0Start = std::uint64_t{heapClusterOffset} * SPC;
    p.heapClusterOffset = heapClusterOffset;
    p.partitionByteOffset = partitionByteOffset;
    p.fatByteOffset = fatByteOffset;
    p.SPF = SPF;
    p.firstFAT = fatSector();
    p.secondFAT = p.firstFAT + SPF;
}

std::uint32_t estimateClusterSectors(std::uint64_t bitmapLength, std::uint64_t partitionSectors) {
    const std::uint64_t clusters = 8 * bitmapLength;
    if (clusters == 0) return 1;
    // A 32768-byte bitmap covers 262144 clusters; 3000000 sectors give a quotient of 11, rounded
    // down to 8. A quotient of 0 ends as 1.
    const std::uint64_t quotient = std::min(partitionSectors / clusters, kMaxClusterSectors);
    std::uint64_t power = 1;
    while (power * 2 <= quotient) power *= 2;
    return static_cast<std::uint32_t>(power);
}

std::optional<RecoveredGeometry> rootGeometryFor(std::uint32_t spc, std::uint32_t upcaseCluster,
                                                 std::uint64_t upcaseLength, std::uint64_t rootSector) {
    if (spc == 0 || upcaseCluster < 2) return std::nullopt;
    const std::uint64_t clusterBytes = std::uint64_t{spc} * kSectorSize;
    const std::uint64_t upcaseClusters = std::max<std::uint64_t>((upcaseLength + clusterBytes - 1) / clusterBytes, 1);
    const std::uint64_t root = upcaseCluster + upcaseClusters;
    if (root > 0xFFFFFFF6u) return std::nullopt;
    const std::uint64_t rootOffset = std::uint64_t{spc} * root;
    // Cluster 0 would lie before the start of the device, and the subtraction below would wrap.
    if (rootOffset > rootSector) return std::nullopt;
    RecoveredGeometry g;
    g.SPC = spc;
    g.RootStart = static_cast<std::uint32_t>(root);
    g.Cluster0Start = rootSector - rootOffset;
    // A Cluster0Start between cluster boundaries is rounded up.
    g.heapClusterOffset = static_cast<std::uint32_t>((g.Cluster0Start + spc - 1) / spc);
    return g;
}

std::optional<RecoveredGeometry> recoverRootGeometry(std::uint64_t bitmapLength, std::uint32_t upcaseCluster,
                                                     std::uint64_t upcaseLength, std::uint64_t partitionSectors,
                                                     std::uint64_t rootSector) {
    // Without a bitmap the estimate would fall back to 1 sector and pass for a real cluster size.
    if (bitmapLength == 0) return std::nullopt;
    return rootGeometryFor(estimateClusterSectors(bitmapLength, partitionSectors), upcaseCluster, upcaseLength,
                           rootSector);
}

std::uint32_t exfatTableChecksum(ByteSpan bytes) {
    std::uint32_t sum = 0;
    // Rotates the sum right by one bit, then adds the byte modulo 2^32: bytes 01 02 give 1, then
    // 0x80000002.
    for (const std::uint8_t b : bytes) sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + b;
    return sum;
}

}  // namespace salvage::fs::exfat
