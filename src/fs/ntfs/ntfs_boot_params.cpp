#include "fs/ntfs/ntfs_boot_params.h"

#include <cstring>
#include <functional>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/boot_sector_read.h"
#include "fs/ntfs/ntfs_geometry.h"

namespace salvage::fs::ntfs {

namespace {

bool isFileRecord(ParamsJob& job, std::uint64_t sector) {
    Sector s;
    return readOne(job, sector, s) && std::memcmp(s.data(), "FILE", 4) == 0;
}

// The copy of the boot sector in the last sector of the range: its last
// 512 bytes, or on a volume of 4096-byte sectors its last 4096 bytes, whose
// first 512 the copy fills (the copy then says 4096 bytes per sector).
void readLastBoot(ParamsJob& job, std::uint64_t first, std::uint64_t last, Sector& out) {
    if (readOne(job, last, out) && hasBootSignature(out)) return;
    constexpr std::uint64_t kUnits = 4096 / kSectorSize;
    Sector wide{};
    if (last >= first + kUnits && readOne(job, last + 1 - kUnits, wide) && hasBootSignature(wide) &&
        readNtfsBootFields(wide).bytesPerSector == 4096)
        out = wide;
}

bool ntfsPart(ParamsJob& job) {
    const std::uint64_t first = job.target.firstSector;
    const std::uint64_t end = job.target.endSector;
    const bool haveLast = end > 0 && end - 1 != first;
    const std::uint64_t last = end > 0 ? end - 1 : first;

    Sector boots[2];  // [0] at firstSector, [1] at the end of the range
    bool read[2] = {false, false};
    auto load = [&](int which) {
        if (!read[which]) {
            if (which == 0)
                readOne(job, first, boots[0]);
            else if (haveLast)
                readLastBoot(job, first, last, boots[1]);
            else
                boots[1].fill(0);
            read[which] = true;
        }
        return std::cref(boots[which]);
    };

    int inUse = 0;
    if (!hasBootSignature(load(0).get())) {
        inUse = 1;
        if (!hasBootSignature(load(1).get())) {
            if (job.wholeDiskWithoutPartitions && job.scanCount < 1 && job.automaticPartitionSearch)
                return job.automaticPartitionSearch();
            return false;
        }
    }

    // Cluster size and record size from the sector in use, else from the
    // other boot sector.
    std::uint32_t spc = 0;
    std::uint64_t recordSectors = 0;
    auto check = [&](int which, bool& spcValid) {
        const NtfsBootFields f = readNtfsBootFields(load(which).get());
        // The cluster counts the volume's sectors; the readers count 512-byte units.
        spc = ntfsClusterSectors(f.clusterCode) * sectorUnitsOf(f.bytesPerSector);
        spcValid = validNtfsClusterSectors(spc);
        if (!spcValid) return false;
        recordSectors = ntfsRecordSectors(f.recordCode, spc);
        return validNtfsRecordSectors(recordSectors);
    };
    bool spcValid = false;
    if (!check(inUse, spcValid)) {
        inUse = 1 - inUse;
        if (!check(inUse, spcValid)) {
            if (!spcValid) {
                NtfsGeometry kept = NtfsGeometry::from(job.working);
                kept.SPC = spc;
                kept.storeInto(job.working);
            }
            return false;
        }
    }

    const NtfsBootFields used = readNtfsBootFields(load(inUse).get());
    const NtfsBootFields other = readNtfsBootFields(load(1 - inUse).get());
    auto locate = [&](std::uint32_t cluster, std::uint32_t otherCluster) -> std::uint64_t {
        std::uint64_t sector = first + static_cast<std::uint64_t>(cluster) * spc;
        if (isFileRecord(job, sector)) return sector;
        sector = first + static_cast<std::uint64_t>(otherCluster) * spc;
        if (isFileRecord(job, sector)) return sector;
        return 0;
    };
    const std::uint64_t mftStart = locate(used.mftCluster, other.mftCluster);
    const std::uint64_t mftMirrStart = locate(used.mftMirrCluster, other.mftMirrCluster);
    if (mftStart == 0 && mftMirrStart == 0) return false;

    NtfsGeometry p;
    p.SPC = spc;
    p.Cluster0Start = first;
    p.mftStart = mftStart;
    p.mftMirrStart = mftMirrStart;
    p.mftSize = static_cast<std::uint32_t>(recordSectors);
    p.indxSize = static_cast<std::uint32_t>(ntfsIndexSectors(used.indexCode, spc));
    p.storeInto(job.working);
    return true;
}

}  // namespace

bool computeNtfsParams(ParamsJob& job) { return ntfsPart(job); }

}  // namespace salvage::fs::ntfs
