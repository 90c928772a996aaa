#include "fs/fat/fat_basic_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/fat/directory_trail.h"
#include "fs/fat/fat_entry.h"
#include "fs/fat/fat_sector_source.h"
#include "storage/sweep.h"

namespace salvage::fs {

namespace {

constexpr std::uint32_t kSweepSectors = 2048;  // 1 MiB per read

// The folder entries of the root directory, before the sweep.
void listRootFolders(const VolumeReader& volume, const ScanTarget& t, const FatGeometry& p, RecordSink& sink,
                     const KnownFolderTest& knownFolder) {
    readRootDirectory(volume, t.fileSystem, p, t.byteLimit, true, knownFolder, [&sink](results::RootEntryRecord r) {
        sink.addRootName(std::move(r));
        return true;
    });
}

void recordDirectoryCluster(RecordSink& sink, ScanProgress& progress, const std::uint8_t* sector,
                            std::uint64_t sectorNumber, std::uint32_t cluster) {
    const std::uint64_t count = progress.folderCount.fetch_add(1, std::memory_order_relaxed) + 1;
    results::DirRecord r;
    r.Name = fmt::format("DIR{}", count);
    if (auto root = sink.takeRootName(cluster)) {
        r.Name = root->Name;
        r.Deleted = root->Deleted;
    }
    r.Sector = sectorNumber;
    r.self = cluster;
    r.parent = (std::uint32_t{le16(sector, 52)} << 16) | le16(sector, 58);
    r.date = le16(sector, 24);
    r.time = le16(sector, 22);
    sink.addDirRecord(std::move(r));
}

}  // namespace

std::uint64_t countDirectoryFiles(const std::uint8_t* sectors, std::uint64_t sectorCount, std::uint64_t firstSector,
                                  std::uint64_t byteLimit) {
    EntryFilter filter;
    filter.filesOnly = true;
    filter.byteLimit = byteLimit;
    std::uint64_t files = 0;
    for (std::uint64_t s = 0; s < sectorCount; ++s) {
        const SectorSpan sector(sectors + s * kSectorSize, kSectorSize);
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            const DecodedEntry decoded = decodeFatEntry(sector, i, firstSector + s, filter);
            if (decoded.endOfDirectory) return files;
            if (decoded.entry) ++files;
        }
    }
    return files;
}

bool isDirectoryCluster(const std::uint8_t* s, std::uint32_t cluster) {
    if (s[0] != '.' || s[1] != ' ' || s[32] != '.' || s[33] != '.' || s[34] != ' ') return false;
    const std::uint32_t self = (std::uint32_t{le16(s, 20)} << 16) | le16(s, 26);
    return self == cluster;
}

void readRootDirectory(const VolumeReader& volume, FileSystemKind fileSystem, const FatGeometry& p,
                       std::uint64_t byteLimit, bool foldersOnly, const KnownFolderTest& knownFolder,
                       const RootEntryFound& found) {
    DeviceFatSectorSource source(volume, byteLimit);
    EntryFilter filter;
    filter.foldersOnly = foldersOnly;
    filter.byteLimit = byteLimit;
    // Long names are read back along the root's own chain.
    DirectorySectorTrail trail(source);
    const SectorFetch fetch = trail.fetch();

    std::array<std::uint8_t, kSectorSize> sector{};
    bool more = true;
    auto listSector = [&](std::uint64_t number) -> bool {  // false at the end of the directory
        trail.enter(number);
        if (!source.read(number, 1, sector.data())) return true;
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            auto decoded = decodeFatEntry(SectorSpan(sector), i, number, filter, fetch);
            if (decoded.endOfDirectory) return false;
            if (!decoded.entry || decoded.entry->displayName.empty()) continue;
            results::RootEntryRecord r;
            r.Self = decoded.entry->firstCluster;
            r.Name = decoded.entry->displayName;
            r.date = decoded.entry->date;
            r.time = decoded.entry->time;
            r.Sector = number;
            r.Deleted = decoded.entry->deleted;
            if (!found(std::move(r))) return more = false;
        }
        return true;
    };

    if (fileSystem == FileSystemKind::Fat16) {
        for (std::uint32_t s = 0; s < p.RootSectors; ++s)
            if (!listSector(std::uint64_t{p.RootStart} + s)) return;
        return;
    }
    if (p.RootStart > 0xFFFFFFFFull) return;
    const auto chain =
        getFatChain(static_cast<std::uint32_t>(p.RootStart), fileSystem, p.SPF, p.firstFAT, source, knownFolder,
                    p.secondFAT);
    for (std::uint32_t cluster : chain) {
        const std::uint64_t first = p.Cluster0Start + std::uint64_t{cluster} * p.SPC;
        for (std::uint32_t s = 0; s < p.SPC && more; ++s)
            if (!listSector(first + s)) return;
    }
}

namespace {

// Examines the first sector of every cluster as the sweep hands it over,
// in place in the sweep's buffer.
class DirectoryClusterFinder final : public storage::SweepVisitor {
public:
    DirectoryClusterFinder(const VolumeReader& volume, const ScanTarget& t, const FatGeometry& p, RecordSink& sink,
                           ScanProgress& progress, const KnownFolderTest& knownFolder)
        : volume_(volume),
          t_(t),
          p_(p),
          sink_(sink),
          progress_(progress),
          knownFolder_(knownFolder),
          dataStart_(p.Cluster0Start + 2ull * p.SPC) {}

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        listRootOnce();
        const std::uint64_t count = bytes.size() / kSectorSize;
        // First cluster boundary inside this run.
        const std::uint64_t into = (first - dataStart_) % p_.SPC;
        for (std::uint64_t s = into ? p_.SPC - into : 0; s < count; s += p_.SPC) {
            const std::uint8_t* sector = bytes.data() + s * kSectorSize;
            if (sector[0] != '.' || sector[1] != ' ') continue;  // cheap first test
            const std::uint64_t cluster64 = 2 + (first + s - dataStart_) / p_.SPC;
            if (cluster64 > 0xFFFFFFFFull) break;
            const auto cluster = static_cast<std::uint32_t>(cluster64);
            if (!isDirectoryCluster(sector, cluster)) continue;
            recordDirectoryCluster(sink_, progress_, sector, first + s, cluster);
            const std::uint64_t held = std::min<std::uint64_t>(p_.SPC, count - s);
            progress_.fileCount.fetch_add(
                countDirectoryFiles(sector, held, first + s, t_.byteLimit ? t_.byteLimit : UINT64_MAX),
                std::memory_order_relaxed);
        }
        return first + count;
    }

    // The root's folders are read once, before the first cluster that could
    // be read is examined.
    void listRootOnce() {
        if (rootListed_) return;
        rootListed_ = true;
        listRootFolders(volume_, t_, p_, sink_, knownFolder_);
    }

private:
    const VolumeReader& volume_;
    const ScanTarget& t_;
    const FatGeometry& p_;
    RecordSink& sink_;
    ScanProgress& progress_;
    const KnownFolderTest& knownFolder_;
    const std::uint64_t dataStart_;
    bool rootListed_ = false;
};

}  // namespace

// Sweeps the data area in 1 MiB blocks; a block whose read fails is read
// again sector by sector, so a bad sector loses its own cluster only.
FatScanResult scanFatBasic(const VolumeReader& volume, const ScanTarget& t, const FatGeometry& p, RecordSink& sink,
                           ScanProgress& progress, const KnownFolderTest& knownFolder) {
    FatScanResult result;
    if (p.SPC == 0) return result;
    const std::uint64_t dataStart = p.Cluster0Start + 2ull * p.SPC;
    const std::uint64_t end = t.endSector;
    progress.firstSector = dataStart;
    progress.lastSector = end;
    progress.setStatus(ScanStage::SweepingSectors, end);

    // With a byte limit the last block read is the one that starts below it.
    std::uint64_t sweepEnd = end;
    if (t.byteLimit) {
        const std::uint64_t limitSector = (t.byteLimit + kSectorSize - 1) / kSectorSize;
        sweepEnd = limitSector <= dataStart ? dataStart
                                            : std::min(end, ((limitSector - 1) / kSweepSectors + 1) * kSweepSectors);
    }
    DirectoryClusterFinder finder(volume, t, p, sink, progress, knownFolder);
    storage::SweepEnd swept{storage::SweepEnd::Reason::Range, dataStart};
    if (volume.device() && dataStart < sweepEnd)
        swept = storage::sweep(*volume.device(), {dataStart, sweepEnd}, kSweepSectors, finder, &progress);
    if (swept.reason == storage::SweepEnd::Reason::Stopped && swept.sector < end) {
        // Stopped: the root's folders are known all the same, and the
        // clusters from the first one not examined on were not looked at.
        finder.listRootOnce();
        result.firstUnsweptCluster = 2 + (swept.sector - dataStart + p.SPC - 1) / p.SPC;
    }
    progress.currentSector.store(end, std::memory_order_relaxed);
    return result;
}

}  // namespace salvage::fs
