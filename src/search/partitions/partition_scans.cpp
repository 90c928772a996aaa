#include "search/partitions/partition_scans.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/fat_system_row.h"
#include "fs/driver.h"
#include "fs/fat/fat32_at_cluster0.h"
#include "search/deep/exfat_deep.h"
#include "search/deep/fat_analysis.h"
#include "search/partitions/ntfs_mirror.h"
#include "search/partitions/partition_boot.h"
#include "storage/sweep.h"

namespace salvage::search::partitions {

namespace {

constexpr std::uint64_t kEverySectorUpTo = 10240;
constexpr std::uint64_t kStandardStep = 512;
constexpr std::uint32_t kAdvancedChunk = 2048;  // 1 MiB per read
// Where a partition that starts at `start` ends when only its start is
// known: where a known one with that start ends, else at the disk's end.
std::uint64_t endFor(const PartitionRecorder& recorder, std::uint64_t start) {
    return recorder.endOfKnownAt(start).value_or(recorder.disk().totalSectors);
}

// Past a partition found or known at `start`: an NTFS size leaves out the
// copy of the boot sector at the volume's end (one sector of its own size).
std::uint64_t pastPartition(const PartitionBoot& boot, std::uint64_t start) {
    const fs::Driver* driver = boot.driver;
    return start + boot.size + (driver ? driver->sectorsPastSize() * boot.unit : 0);
}

// Partitions lie on 1 MiB boundaries on every disk partitioned since
// 2008: 2048 units of 512 bytes, 256 sectors of 4096.
constexpr std::uint64_t kAlignment = 2048;

// Where the volume whose boot sector `b` lies at `at` starts: `at`, unless
// `b` is the copy a file system keeps of its boot sector, when it starts
// that copy's distance before. A copy is told by the boot sector that
// distance before repeating its fields, or, where that one is blank or
// damaged, by the volume's structures lying where `b` puts them from there
// and not from `at` (an NTFS whose boot sector is gone: its copy in the
// volume's last sector, on a 4Kn disk its last 4096 bytes). Where that
// sector cannot be read, `b` is taken for the copy unless a copy of it
// follows at the distance.
std::uint64_t volumeStartOf(const fs::VolumeReader& device, ByteSpan b, std::uint64_t at, const PartitionBoot& boot) {
    const auto distance = backupDistance(b, boot);
    if (!distance || *distance == 0 || at < *distance) return at;
    std::array<std::uint8_t, kSectorSize> other{};
    const ByteSpan otherBytes(other.data(), other.size());
    if (device.read(at - *distance, 1, other.data())) {
        if (sameVolumeFields(b, otherBytes, boot)) return at - *distance;
        const fs::Driver* driver = boot.driver;
        const bool copy = driver && driver->structuresFrom(device, b, at - *distance, boot.unit) &&
                          !driver->structuresFrom(device, b, at, boot.unit);
        return copy ? at - *distance : at;
    }
    if (device.read(at + *distance, 1, other.data()) && sameVolumeFields(b, otherBytes, boot)) return at;
    return at - *distance;
}

// "." then ".." at the start of a sector: the first sector of a FAT
// subdirectory. Its first cluster, from the "." entry.
std::optional<std::uint64_t> fatDirectoryCluster(ByteSpan b) {
    if (b[0] != '.' || b[1] != ' ' || b[32] != '.' || b[33] != '.' || b[34] != ' ') return std::nullopt;
    const std::uint64_t cluster = (std::uint64_t{le16(b.data(), 20)} << 16) | le16(b.data(), 26);
    if (cluster < 2) return std::nullopt;
    return cluster;
}

}  // namespace

CylinderGeometry cylinderGeometry(std::uint32_t c, std::uint32_t h, std::uint32_t t) {
    if (t != 63) {
        c = h * t * c / 16065;
        t = 63;
        h = 255;
    }
    return {c, h, t};
}

void cylinderScan(PartitionScan& scan) {
    const PartitionSearchDisk& disk = scan.recorder.disk();
    const CylinderGeometry g = cylinderGeometry(disk.cylinders, disk.tracksPerCylinder, disk.sectorsPerTrack);
    scan.progress.firstSector = 0;
    scan.progress.lastSector = g.cylinders;
    std::array<std::uint8_t, kSectorSize> b{};
    for (std::uint32_t cylinder = 0; cylinder < g.cylinders; ++cylinder) {
        if (scan.progress.stopping()) return;
        scan.progress.currentSector = cylinder;
        // The sector after the cylinder's first track, else its first sector.
        const std::uint32_t afterTrack = (cylinder * g.heads + 1) * g.sectorsPerTrack;
        if (!scan.device.read(afterTrack, 1, b.data())) continue;
        std::uint64_t at = afterTrack;
        if (!hasBootSignature(b)) {
            at = std::uint32_t{cylinder * g.heads * g.sectorsPerTrack};
            if (!scan.device.read(at, 1, b.data()) || !hasBootSignature(b)) continue;
        }
        if (scan.recorder.full()) return;
        const auto boot = recognisePartitionBoot(b, PartitionScanMode::Cylinder);
        if (!boot) continue;
        const std::uint64_t end = pastPartition(*boot, at);
        if (scan.recorder.isKnown(boot->type, at, end, false)) continue;
        std::optional<fs::PartitionParams> params;
        if (boot->type.starts_with("FAT")) params = scan.recorder.paramsOf(boot->type, at, end);
        if (scan.recorder.record(boot->type, at, end, params) && scan.firstOnly) return;
    }
}

namespace {

// One position of the standard scan: the sector where a partition found or
// known there ends (one past it), else nullopt. A partition recorded makes
// the step 512.
std::optional<std::uint64_t> standardPosition(PartitionScan& scan, std::uint64_t pos, std::uint64_t& step) {
    std::array<std::uint8_t, kSectorSize> b{};
    if (!scan.device.read(pos, 1, b.data()) || scan.recorder.full()) return std::nullopt;
    const auto boot = recognisePartitionBoot(b, PartitionScanMode::Standard);
    if (!boot) return std::nullopt;
    // The copy of a boot sector whose own one is unreadable stands for the
    // volume where it starts; the copy of a known one is nothing new.
    const std::uint64_t start = volumeStartOf(scan.device, ByteSpan(b.data(), b.size()), pos, *boot);
    const std::uint64_t end = pastPartition(*boot, start);
    const bool copyOfKnown = start != pos && scan.recorder.endOfKnownAt(start);
    if (!copyOfKnown && !scan.recorder.isKnown(boot->type, start, start + boot->size, true) &&
        !scan.recorder.isKnown(boot->type, start, end, true)) {
        scan.recorder.record(boot->type, start, end);
        step = kStandardStep;
    }
    return std::max(end, pos + 1);
}

}  // namespace

void standardScan(PartitionScan& scan) {
    const std::uint64_t total = scan.recorder.disk().totalSectors;
    scan.progress.firstSector = 0;
    scan.progress.lastSector = total;
    std::uint64_t step = 1;
    std::uint64_t dataEnd = 0;  // where the stretch of data the scan is in ends
    for (std::uint64_t pos = 0; pos < total;) {
        if (scan.progress.stopping()) return;
        scan.progress.currentSector = pos;
        if (step == 1 && pos >= kEverySectorUpTo) step = kStandardStep;
        std::optional<std::uint64_t> past;
        // The holes of a sparse image hold zeros, no boot sector: the scan
        // goes on at its first position in the data after one, reading the
        // 1 MiB boundary before that position first.
        if (step > 1 && pos >= dataEnd && scan.device.device()) {
            const storage::Device::DataUnits data = scan.device.device()->dataFrom(pos);
            dataEnd = std::max(data.end, pos + 1);
            if (data.start > pos) {
                const std::uint64_t next = pos + (data.start - pos + step - 1) / step * step;
                const std::uint64_t aligned = (data.start + kAlignment - 1) / kAlignment * kAlignment;
                if (aligned < next && aligned < total) past = standardPosition(scan, aligned, step);
                pos = past ? *past : next;
                continue;
            }
        }
        past = standardPosition(scan, pos, step);
        // Between two steps, the 1 MiB boundary there: partitioning tools
        // start partitions on them, wherever the one before ended.
        const std::uint64_t aligned = (pos / kAlignment + 1) * kAlignment;
        if (!past && step > 1 && aligned < pos + step && aligned < total) {
            if (scan.progress.stopping()) return;
            past = standardPosition(scan, aligned, step);
        }
        // On from the sector right after a partition: one that follows
        // without a gap is read next.
        pos = past ? *past : pos + step;
    }
}

namespace {

// The first bytes of the structures other than boot sectors that the
// advanced scan looks for: "FILE" of an MFT record, "." of a FAT directory,
// the entry types an exFAT directory may start with.
constexpr auto kMayStartStructure = [] {
    std::array<bool, 256> table{};
    table['F'] = true;
    table['.'] = true;
    for (std::uint8_t t : deep::kExfatStartTypes) table[t] = true;
    return table;
}();

// The thorough scan's memory between sectors.
class AdvancedScan {
public:
    explicit AdvancedScan(PartitionScan& scan) : scan_(scan) {}

    void examine(ByteSpan b, std::uint64_t sector) {
        // Nearly every sector is none of them: its first byte starts no
        // record, directory or entry set, and it ends without the boot
        // signature. Two cache lines tell, before any test of its own.
        if (!kMayStartStructure[b[0]] && !hasBootSignature(b)) return;
        if (isMftMirrorRecord(b)) ntfsFromMirror(sector, mftRecordSectors(b));
        if (const auto cluster = fatDirectoryCluster(b)) fatFromDirectories(sector, *cluster);
        if (!exfatRecorded_ && deep::isExfatDirectoryStart(b.data())) exfatFromEntrySets(sector);
        if (const auto boot = recognisePartitionBoot(b, PartitionScanMode::Advanced)) bootSector(b, sector, *boot);
    }

private:
    PartitionRecorder& recorder() { return scan_.recorder; }

    void ntfsFromMirror(std::uint64_t sector, std::uint32_t recordSectors) {
        if (sector < recordSectors) return;
        const std::uint64_t records = sector - recordSectors;
        // The MFT or the mirror of an NTFS partition known already.
        if (recorder().anyKnown("NTFS", [records](const KnownPartition& p) {
                return p.params && (p.params->mftStart == records || p.params->mftMirrStart == records);
            }))
            return;
        const auto found = locateNtfsFromMirror(scan_.device, sector, recordSectors);
        if (!found) return;
        const std::uint64_t start = found->Cluster0Start;
        const std::uint64_t end = endFor(recorder(), start);
        if (recorder().isKnown("NTFS", start, end, false) ||
            recorder().isKnown("NTFS", start, recorder().disk().totalSectors, false))
            return;
        fs::PartitionParams params;
        params.SPC = found->SPC;
        params.Cluster0Start = start;
        params.mftStart = found->mftStart;
        params.mftMirrStart = found->mftMirrStart;
        params.mftSize = recordSectors;
        recorder().record("NTFS", start, end, params);
    }

    void fatFromDirectories(std::uint64_t sector, std::uint64_t cluster) {
        const DirectorySector here{sector, cluster};
        if (!firstDirectory_.cluster) {
            firstDirectory_ = here;
            return;
        }
        const auto geometry =
            deep::pairGeometry(firstDirectory_.sector, firstDirectory_.cluster, here.sector, here.cluster);
        if (!geometry) {
            firstDirectory_ = here;  // perhaps another file system's
            return;
        }
        const std::uint64_t cluster0 = geometry->Cluster0Start;
        if (triedCluster0_ == cluster0) return;
        if (recorder().anyKnown(
                "FAT", [cluster0](const KnownPartition& p) { return p.params && p.params->Cluster0Start == cluster0; }))
            return;
        triedCluster0_ = cluster0;
        const auto found = fs::fat32AtCluster0(scan_.device, cluster0, geometry->SPC, recorder().disk().totalSectors);
        if (!found) return;
        recorder().record(std::string(fileSystemName(found->kind)), found->start, found->end, found->params);
    }

    void exfatFromEntrySets(std::uint64_t sector) {
        // The directories of an exFAT partition known already.
        if (recorder().insideKnown("exFAT", sector)) return;
        const std::uint64_t end = endFor(recorder(), sector);
        exfatRecorded_ = true;
        if (recorder().isKnown("exFAT", sector, end, false) ||
            recorder().isKnown("exFAT", sector, recorder().disk().totalSectors, false))
            return;
        recorder().record("exFAT", sector, end);
    }

    void bootSector(ByteSpan b, std::uint64_t at, PartitionBoot boot) {
        const std::uint64_t diskEnd = recorder().disk().totalSectors;
        // A copy of a boot sector belongs to the volume it repeats: that one
        // known, it is nothing new; its own boot sector unreadable, the copy
        // gives the volume where it starts.
        const std::uint64_t sector = volumeStartOf(scan_.device, b, at, boot);
        if (sector != at && recorder().endOfKnownAt(sector)) return;
        std::uint64_t end = pastPartition(boot, sector);
        const fs::Driver* driver = boot.driver;
        if (driver && driver->endsAtDiskEnd()) end = std::min(end, diskEnd);
        if (recorder().isKnown(boot.type, sector, sector + boot.size, true) ||
            recorder().isKnown(boot.type, sector, end, true) ||
            recorder().isBackupOfKnown(boot.type, b, sector, boot.size))
            return;
        // Its parameters, for telling its structures from those of a
        // partition whose boot sector is gone.
        std::optional<fs::PartitionParams> params;
        if (driver && driver->partitionSearchNeedsParams()) params = recorder().paramsOf(boot.type, sector, end);
        recorder().record(boot.type, sector, end, params);
    }

    PartitionScan& scan_;
    // The first subdirectory sector of the file system being pieced together
    // (cluster 0: none yet), and the cluster 0 last tried.
    struct DirectorySector {
        std::uint64_t sector = 0;
        std::uint64_t cluster = 0;
    };
    DirectorySector firstDirectory_;
    std::uint64_t triedCluster0_ = UINT64_MAX;
    bool exfatRecorded_ = false;
};

}  // namespace

void advancedScan(PartitionScan& scan) {
    const std::uint64_t total = scan.recorder.disk().totalSectors;
    scan.progress.firstSector = 0;
    scan.progress.lastSector = total;
    scan.progress.currentSector = 0;
    if (!scan.device.device()) return;
    // Every sector examined in turn; the sweep ends once the table of
    // partitions found is full.
    class Visitor final : public storage::SweepVisitor {
    public:
        explicit Visitor(PartitionScan& scan) : scan_(scan), memory_(scan) {}
        // Zeros hold no boot sector, record or directory.
        bool skipsHoles() const override { return true; }
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            for (std::size_t at = 0; at < bytes.size(); at += kSectorSize) {
                if (scan_.recorder.full()) return UINT64_MAX;
                memory_.examine(ByteSpan(bytes.data() + at, kSectorSize), first + at / kSectorSize);
            }
            return first + bytes.size() / kSectorSize;
        }

    private:
        PartitionScan& scan_;
        AdvancedScan memory_;  // what the scan remembers from sector to sector
    } visitor(scan);
    storage::sweep(*scan.device.device(), {0, total}, kAdvancedChunk, visitor, &scan.progress);
}

void runPartitionScan(PartitionScan& scan, PartitionScanMode mode) {
    switch (mode) {
        case PartitionScanMode::Cylinder:
            cylinderScan(scan);
            break;
        case PartitionScanMode::Standard:
            standardScan(scan);
            break;
        case PartitionScanMode::Advanced:
            advancedScan(scan);
            break;
        case PartitionScanMode::None:
            break;
    }
}

}  // namespace salvage::search::partitions
