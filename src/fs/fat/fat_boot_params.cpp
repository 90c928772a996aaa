#include "fs/fat/fat_boot_params.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "fs/boot_sector_fields.h"
#include "fs/boot_sector_read.h"
#include "fs/fat/fat_geometry.h"
#include "fs/fat_geometry_solver.h"
#include "storage/sweep.h"

namespace salvage::fs {

namespace {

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

bool fat16Part(ParamsJob& job) {
    Sector boot;
    const std::uint64_t first = job.target.firstSector;
    if (!readBoot(job, first, boot)) return false;
    const FatBootFields f = inUnits(readFatBootFields(boot));
    if (!secondFatStartsWithMedia(job, first + f.reservedSectors + f.sectorsPerFat16)) return false;
    // A zero cluster size cannot be used by any reader.
    if (f.sectorsPerCluster == 0) return false;

    FatGeometry p;
    const std::uint64_t base = first;
    p.SPF = f.sectorsPerFat16;
    p.SPC = f.sectorsPerCluster;
    p.RootSectors = rootDirectoryUnits(f);
    p.ReserveSectors = f.reservedSectors;
    p.RootStart = base + p.ReserveSectors + 2 * p.SPF;
    p.Cluster0Start = p.RootStart + p.RootSectors - 2ull * p.SPC;
    p.firstFAT = base + p.ReserveSectors;
    p.secondFAT = p.firstFAT + p.SPF;
    p.storeInto(job.working);
    return true;
}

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
            FatGeometry kept = FatGeometry::from(job.working);
            kept.SPC = firstSpc;
            kept.storeInto(job.working);
            return false;
        }
    }
    if (v.spc == 0) return false;  // a zero cluster size cannot be used

    FatGeometry p;
    const std::uint64_t base = b;
    p.SPF = v.spf;
    p.SPC = v.spc;
    p.RootSectors = 0;
    p.ReserveSectors = v.reserve;
    p.Cluster0Start = base + v.reserve + 2ull * v.spf - 2ull * v.spc;
    p.firstFAT = base + v.reserve;
    p.secondFAT = p.firstFAT + v.spf;
    p.RootStart = v.root;
    p.storeInto(job.working);
    return true;
}

// The last two FAT32 FAT copies that begin in [from, to): where a volume whose
// data area starts at `to` keeps its FATs when the range it was found in
// starts before the volume (a whole disk). Nullopt unless there are two.
std::optional<std::pair<std::uint64_t, std::uint64_t>> fat32CopiesBefore(ParamsJob& job, std::uint64_t from,
                                                                         std::uint64_t to) {
    constexpr std::uint32_t kChunk = 512;
    const storage::DevicePtr device = job.reader.openDevice(job.target.devicePath);
    if (!device || from >= to) return std::nullopt;
    // The sweep's progress is the computation's own: its Stop is polled here.
    class CopyFinder final : public storage::SweepVisitor {
    public:
        explicit CopyFinder(const ScanProgress* progress) : progress_(progress) {}
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            if (progress_ && progress_->stopping()) {
                stopped = true;
                return UINT64_MAX;
            }
            for (std::size_t i = 0; i < bytes.size() / kSectorSize; ++i)
                if (isFatStart(bytes.data() + i * kSectorSize, FileSystemKind::Fat32)) {
                    previous = last;
                    last = first + i;
                }
            return first + bytes.size() / kSectorSize;
        }
        std::optional<std::uint64_t> previous, last;
        bool stopped = false;

    private:
        const ScanProgress* progress_;
    } finder(job.progress);
    storage::sweep(*device, {from, to}, kChunk, finder);
    if (finder.stopped) return std::nullopt;
    const std::optional<std::uint64_t> previous = finder.previous, last = finder.last;
    if (!previous || !last) return std::nullopt;
    return std::pair{*previous, *last};
}

}  // namespace

bool computeFat16Params(ParamsJob& job) { return fat16Part(job); }

bool computeFat32Params(ParamsJob& job) {
    const ScanTarget& t = job.target;
    // A target named exFAT before it was relabelled FAT32.
    const std::uint64_t b = bootSearchStart(t, t.originalFileSystem == FileSystemKind::Exfat);
    Sector boot;
    if (!readBootOrBackup(job, b, boot)) {
        job.bootSectorUnusable = true;
        return false;
    }
    return fat32Part(job, b, boot);
}

void readFatValuesOfExfatTarget(ParamsJob& job, std::uint64_t b, ByteSpan boot) {
    const FatBootFields f = readFatBootFields(boot);
    FatGeometry p = FatGeometry::from(job.working);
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
    p.storeInto(job.working);
}

namespace {

// The estimate into `p`: what it found out is kept also when it finds no
// solution (the reserved area, the root's place).
bool estimateInto(ParamsJob& job, FatGeometry& p) {
    const ScanTarget& t = job.target;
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

}  // namespace

bool estimateFatGeometry(ParamsJob& job) {
    FatGeometry geometry = FatGeometry::from(job.working);
    const bool solved = estimateInto(job, geometry);
    geometry.storeInto(job.working);
    return solved;
}

}  // namespace salvage::fs
