#include "fs/exfat/exfat_boot_params.h"

#include <algorithm>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/boot_sector_read.h"
#include "fs/fat/fat_boot_params.h"

namespace salvage::fs::exfat {

namespace {

void copyToTarget(ParamsJob& job) { job.target.targetParams = job.working; }

bool exfatPart(ParamsJob& job, std::uint64_t b, const Sector& boot) {
    const ExfatBootFields f = readExfatBootFields(boot);
    // Shifts beyond the format's limits (sectors of 4096 bytes, clusters of
    // 32 MiB) are a damaged sector, not a geometry. A sector shift below 9
    // reads as 512 bytes, so the cluster's limit counts it as 9.
    const unsigned sectorShift = std::max<unsigned>(f.bytesPerSectorShift, 9);
    if (f.bytesPerSectorShift > 12 || f.sectorsPerClusterShift > 25 || sectorShift + f.sectorsPerClusterShift > 25) {
        job.bootSectorUnusable = true;
        return false;
    }
    // Sector counts are kept in 512-byte units, whatever the volume's sector
    // size (shifts below 9 are not exFAT and read as 512).
    const std::uint64_t units = f.bytesPerSectorShift > 9 ? 1ull << (f.bytesPerSectorShift - 9) : 1;
    const std::uint64_t bytesPerSector = kSectorSize * units;
    const std::uint64_t partitionOffset = f.partitionOffset * units;
    if (partitionOffset != 0 && partitionOffset != b) job.target.firstSector = partitionOffset;
    const std::uint32_t clusterSectors = 1u << f.sectorsPerClusterShift;
    const auto spc = static_cast<std::uint32_t>(clusterSectors * units);

    PartitionParams& p = job.working;
    p.RootStart = f.rootCluster;
    p.SPF = static_cast<std::uint32_t>(f.fatLength * units);
    p.SPC = spc;
    p.RootSectors = 0;
    p.ReserveSectors = f.reservedWord;
    p.Cluster0Start = f.clusterHeapOffset * units;
    p.firstFAT = f.fatOffset * units;
    p.secondFAT = p.firstFAT + p.SPF;
    p.partitionByteOffset = bytesPerSector * f.partitionOffset;
    p.fatByteOffset = bytesPerSector * f.fatOffset;
    p.heapClusterOffset = f.clusterHeapOffset / clusterSectors;
    copyToTarget(job);
    return true;
}

// An exFAT-named target whose sector is not an exFAT boot sector: read it the
// FAT way of the selection's original file system. Never a success.
bool exfatAsFat(ParamsJob& job, std::uint64_t b, const Sector& boot) {
    readFatValuesOfExfatTarget(job, b, boot);
    PartitionParams& p = job.working;
    if (p.SPC == 0) p.SPC = 1;
    job.bootSectorUnusable = true;
    p.partitionByteOffset = b * kSectorSize;
    p.fatByteOffset = p.firstFAT * kSectorSize;
    p.heapClusterOffset = static_cast<std::uint32_t>(p.Cluster0Start / p.SPC);
    copyToTarget(job);
    return false;
}

}  // namespace

bool computeExfatParams(ParamsJob& job) {
    const ScanTarget& t = job.target;
    const std::uint64_t b = bootSearchStart(t, t.originalFileSystem != FileSystemKind::Unknown);
    Sector boot;
    if (!readBootOrBackup(job, b, boot)) {
        job.bootSectorUnusable = true;
        return false;
    }
    if (hasExfatName(boot)) return exfatPart(job, b, boot);
    return exfatAsFat(job, b, boot);
}

}  // namespace salvage::fs::exfat
