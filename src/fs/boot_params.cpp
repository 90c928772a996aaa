#include "fs/boot_params.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/fat_geometry_solver.h"

namespace salvage::fs {

namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

// One sector; the buffer is cleared first so a short read at the end of the
// device never leaves the previous sector's bytes behind.
bool readOne(ParamsJob& job, std::uint64_t sector, Sector& out) {
    out.fill(0);
    return job.reader.readSectors(1, job.target.devicePath, sector, out.data(), job.shared);
}

bool readBoot(ParamsJob& job, std::uint64_t sector, Sector& out) {
    return readOne(job, sector, out) && hasBootSignature(out);
}

// The media byte 0xF8 at the start of the second FAT.
bool secondFatStartsWithMedia(ParamsJob& job, std::uint64_t sector) {
    Sector s;
    return readOne(job, sector, s) && s[0] == 0xF8;
}

// The FAT16 root directory in 512-byte units: its entries fill whole
// sectors of the volume.
std::uint32_t rootDirectoryUnits(const FatBootFields& unitFields) {
    const std::uint32_t k = unitsPerSector(unitFields.bytesPerSector);
    const std::uint32_t bytesPerSector = kSectorSize * k;
    return (unitFields.rootEntryCount * 32 + bytesPerSector - 1) / bytesPerSector * k;
}

// FAT32 keeps a copy of its boot sector 6 sectors in.
std::uint64_t backupBootUnits(const Sector& boot) {
    return 6ull * unitsPerSector(readFatBootFields(boot).bytesPerSector);
}

// ---- FAT16 ------------------------------------------------------------

bool fat16Branch(ParamsJob& job) {
    Sector boot;
    const std::uint64_t first = job.target.firstSector;
    if (!readBoot(job, first, boot)) return false;
    const FatBootFields f = inUnits(readFatBootFields(boot));
    if (!secondFatStartsWithMedia(job, first + f.reservedSectors + f.sectorsPerFat16)) return false;
    // A zero cluster size cannot be used by any reader.
    if (f.sectorsPerCluster == 0) return false;

    PartitionParams& p = job.working;
    const std::uint64_t base = first;
    p.SPF = f.sectorsPerFat16;
    p.SPC = f.sectorsPerCluster;
    p.RootSectors = rootDirectoryUnits(f);
    p.ReserveSectors = f.reservedSectors;
    p.RootStart = base + p.ReserveSectors + 2 * p.SPF;
    p.Cluster0Start = p.RootStart + p.RootSectors - 2ull * p.SPC;
    p.firstFAT = base + p.ReserveSectors;
    p.secondFAT = p.firstFAT + p.SPF;
    return true;
}

// ---- FAT32 and exFAT --------------------------------------------------

struct Fat32Values {
    std::uint32_t spf, reserve, spc, root;
};

Fat32Values fat32Values(const ParamsJob& job, const Sector& boot) {
    const FatBootFields f = inUnits(readFatBootFields(boot));
    std::uint32_t spc = f.sectorsPerCluster;
    if (job.target.originalFileSystem == FileSystemKind::Exfat)
        spc = f.exfatClusterShift < 32 ? (1u << f.exfatClusterShift) : 0;
    return {f.sectorsPerFat32, f.reservedSectors, spc, f.rootCluster};
}

bool fat32Part(ParamsJob& job, std::uint64_t b, Sector boot) {
    Fat32Values v = fat32Values(job, boot);
    const std::uint32_t firstSpc = v.spc;
    if (!secondFatStartsWithMedia(job, b + v.reserve + v.spf)) {
        Sector backup;
        readOne(job, b + backupBootUnits(boot), backup);
        if (hasFat32Label(backup) || hasFat16Label(backup)) {
            boot = backup;
        } else if (const std::uint64_t back = backupBootUnits(boot); b > back) {
            // The chosen sector was the backup boot sector, 6 sectors in.
            b -= back;
            job.target.firstSector = b;
            readOne(job, b, boot);
        }
        v = fat32Values(job, boot);
        if (!secondFatStartsWithMedia(job, b + v.reserve + v.spf)) {
            job.working.SPC = firstSpc;
            return false;
        }
    }
    if (v.spc == 0) return false;  // a zero cluster size cannot be used

    PartitionParams& p = job.working;
    const std::uint64_t base = b;
    p.SPF = v.spf;
    p.SPC = v.spc;
    p.RootSectors = 0;
    p.ReserveSectors = v.reserve;
    p.Cluster0Start = base + v.reserve + 2ull * v.spf - 2ull * v.spc;
    p.firstFAT = base + v.reserve;
    p.secondFAT = p.firstFAT + v.spf;
    p.RootStart = v.root;
    return true;
}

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
    const FatBootFields f = readFatBootFields(boot);
    PartitionParams& p = job.working;
    const std::uint64_t base = b;
    p.ReserveSectors = f.reservedSectors;
    p.SPC = f.sectorsPerCluster;
    p.RootStart = 0;
    if (job.target.originalFileSystem == FileSystemKind::Fat16) {
        p.SPF = f.sectorsPerFat16;
        p.RootSectors = f.rootEntryCount / 16;
    } else {
        p.SPF = f.sectorsPerFat32;
        p.RootSectors = 0;
    }
    p.Cluster0Start = base + p.ReserveSectors + 2ull * p.SPF + p.RootSectors - 2ull * p.SPC;
    p.firstFAT = base + p.ReserveSectors;
    p.secondFAT = p.firstFAT + p.SPF;
    if (p.SPC == 0) p.SPC = 1;
    job.bootSectorUnusable = true;
    p.partitionByteOffset = b * kSectorSize;
    p.fatByteOffset = p.firstFAT * kSectorSize;
    p.heapClusterOffset = static_cast<std::uint32_t>(p.Cluster0Start / p.SPC);
    copyToTarget(job);
    return false;
}

bool fat32OrExfatBranch(ParamsJob& job) {
    const ScanTarget& t = job.target;
    std::uint64_t b = t.firstSector;
    if (t.selectionKind != DriveItemKind::Recognised &&
        (t.originalFileSystem == FileSystemKind::Exfat || t.fileSystem == FileSystemKind::Exfat) &&
        t.originalFileSystem != FileSystemKind::Unknown)
        b = t.partitionStart;

    Sector boot;
    // The FAT32 backup boot sector lies 6 sectors in: 6 units on 512-byte
    // sectors, 48 on 4096-byte ones.
    if (!readBoot(job, b, boot) && !readBoot(job, b + 6, boot) && !readBoot(job, b + 48, boot)) {
        job.bootSectorUnusable = true;
        return false;
    }
    if (t.fileSystem != FileSystemKind::Exfat) return fat32Part(job, b, boot);
    if (hasExfatName(boot)) return exfatPart(job, b, boot);
    return exfatAsFat(job, b, boot);
}

// ---- NTFS -------------------------------------------------------------

bool isFileRecord(ParamsJob& job, std::uint64_t sector) {
    Sector s;
    return readOne(job, sector, s) && std::memcmp(s.data(), "FILE", 4) == 0;
}

bool ntfsBranch(ParamsJob& job) {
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
                readOne(job, last, boots[1]);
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
        spc = ntfsClusterSectors(f.clusterCode);
        spcValid = validNtfsClusterSectors(spc);
        if (!spcValid) return false;
        recordSectors = ntfsRecordSectors(f.recordCode, spc);
        return validNtfsRecordSectors(recordSectors);
    };
    bool spcValid = false;
    if (!check(inUse, spcValid)) {
        inUse = 1 - inUse;
        if (!check(inUse, spcValid)) {
            if (!spcValid) job.working.SPC = spc;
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

    PartitionParams& p = job.working;
    p.SPC = spc;
    p.Cluster0Start = first;
    p.mftStart = mftStart;
    p.mftMirrStart = mftMirrStart;
    p.mftSize = static_cast<std::uint32_t>(recordSectors);
    p.indxSize = static_cast<std::uint32_t>(ntfsIndexSectors(used.indexCode, spc));
    return true;
}

// The last two FAT32 FAT copies that begin in [from, to): where a volume whose
// data area starts at `to` keeps its FATs when the range it was found in
// starts before the volume (a whole disk). Nullopt unless there are two.
std::optional<std::pair<std::uint64_t, std::uint64_t>> fat32CopiesBefore(ParamsJob& job, std::uint64_t from,
                                                                         std::uint64_t to) {
    constexpr std::uint32_t kChunk = 512;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk) * kSectorSize);
    std::optional<std::uint64_t> previous, last;
    for (std::uint64_t at = from; at < to; at += kChunk) {
        if (job.progress && job.progress->stopping()) return std::nullopt;
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, to - at));
        if (!job.reader.readSectors(n, job.target.devicePath, at, buffer.data(), job.shared)) continue;
        for (std::uint32_t i = 0; i < n; ++i)
            if (isFatStart(buffer.data() + static_cast<std::size_t>(i) * kSectorSize, FileSystemKind::Fat32)) {
                previous = last;
                last = at + i;
            }
    }
    if (!previous || !last) return std::nullopt;
    return std::pair{*previous, *last};
}

}  // namespace

bool computePartitionParameters(ParamsJob& job) {
    job.bootSectorUnusable = false;
    if (job.clearRecordTables) job.clearRecordTables();

    ScanTarget& t = job.target;
    if (t.fileSystem == FileSystemKind::Fat16) {
        Sector s;
        if (readOne(job, t.firstSector, s) && hasFat32Label(s)) t.fileSystem = FileSystemKind::Fat32;
    }
    switch (t.fileSystem) {
        case FileSystemKind::Fat16:
            return fat16Branch(job);
        case FileSystemKind::Fat32:
        case FileSystemKind::Exfat:
            return fat32OrExfatBranch(job);
        case FileSystemKind::Ntfs:
            return ntfsBranch(job);
        case FileSystemKind::Unknown:
            break;
    }
    return false;
}

bool estimateFatParameters(ParamsJob& job) {
    const ScanTarget& t = job.target;
    if (!isFat(t.fileSystem)) return false;
    const bool fat16 = t.fileSystem == FileSystemKind::Fat16;
    if (!job.reader.openDevice(t.devicePath)) return false;

    const std::uint64_t first = t.firstSector;
    constexpr std::uint32_t kChunk = 512;  // sectors per read (256 KiB)
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk) * kSectorSize);

    // 1. The reserved area ends where the first FAT begins with F8 FF.
    const std::uint32_t from = fat16 ? 0 : 30;
    const std::uint32_t count = fat16 ? 10 : 30;
    std::uint32_t reserve = fat16 ? 1 : 32;
    std::fill(buffer.begin(), buffer.end(), 0);
    if (job.reader.readSectors(count, t.devicePath, first + from, buffer.data(), job.shared)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* s = buffer.data() + static_cast<std::size_t>(i) * kSectorSize;
            if (s[0] == 0xF8 && s[1] == 0xFF) reserve = from + i;
        }
    }

    // 2. Root directory: 32 sectors on FAT16, cluster 2 on FAT32.
    PartitionParams& p = job.working;
    p.ReserveSectors = reserve;
    if (fat16) {
        p.RootSectors = 32;
    } else {
        p.RootSectors = 0;
        p.RootStart = 2;
    }

    // 3. Progress over the range.
    if (job.progress) {
        job.progress->firstSector = first;
        job.progress->lastSector = t.endSector;
        job.progress->currentSector = first;
        job.progress->setStatus(ScanStage::CalculatingParameters, t.endSector);
    }

    // 4-6. Sweep for directory clusters and solve from the first pair that agrees.
    FatGeometrySolver solver(fat16, first, reserve);
    for (std::uint64_t at = first; at < t.endSector; at += kChunk) {
        if (job.progress) {
            if (job.progress->stopping()) return false;
            job.progress->currentSector = at;
        }
        const std::uint64_t left = t.endSector - at;
        const std::uint32_t n = left < kChunk ? static_cast<std::uint32_t>(left) : kChunk;
        // A short read at the end of the device must not leave old sectors.
        std::memset(buffer.data(), 0, static_cast<std::size_t>(n) * kSectorSize);
        if (!job.reader.readSectors(n, t.devicePath, at, buffer.data(), job.shared)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* s = buffer.data() + static_cast<std::size_t>(i) * kSectorSize;
            if (!isDotDirectorySector(s)) continue;
            const auto geometry = solver.add(at + i, entryFirstCluster(s, 0));
            if (!geometry) continue;
            p.SPC = geometry->sectorsPerCluster;
            p.Cluster0Start = geometry->cluster0Start;
            p.SPF = static_cast<std::uint32_t>(geometry->fatSectors / 2);
            p.firstFAT = first + reserve;
            p.secondFAT = p.firstFAT + p.SPF;
            // A range that starts before the volume (a whole disk) has no
            // FAT where the reserved area would end: the FATs are the two
            // copies found last before the data area.
            Sector fatStart;
            if (!fat16 && !(readOne(job, p.firstFAT, fatStart) && isFatStart(fatStart.data(), FileSystemKind::Fat32))) {
                const std::uint64_t dataStart = p.Cluster0Start + 2ull * p.SPC;
                if (const auto copies = fat32CopiesBefore(job, first, dataStart);
                    copies && copies->second - copies->first <= 0xFFFFFFFFull &&
                    dataStart - copies->second == copies->second - copies->first) {
                    p.firstFAT = copies->first;
                    p.secondFAT = copies->second;
                    p.SPF = static_cast<std::uint32_t>(copies->second - copies->first);
                }
            }
            if (fat16) p.RootStart = p.secondFAT + p.SPF;
            return true;
        }
    }
    return false;
}

}  // namespace salvage::fs
