#include "fs/fat/fat_basic_scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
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
                                  std::uint64_t byteLimit, bool* ended) {
    EntryFilter filter;
    filter.filesOnly = true;
    filter.byteLimit = byteLimit;
    std::uint64_t files = 0;
    if (ended) *ended = false;
    for (std::uint64_t s = 0; s < sectorCount; ++s) {
        const SectorSpan sector(sectors + s * kSectorSize, kSectorSize);
        for (unsigned i = 0; i < kFatEntriesPerSector; ++i) {
            const DecodedEntry decoded = decodeFatEntry(sector, i, firstSector + s, filter);
            if (decoded.endOfDirectory) {
                if (ended) *ended = true;
                return files;
            }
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
            bool ended = false;
            std::uint64_t files = countDirectoryFiles(sector, held, first + s, byteLimit(), &ended);
            if (!ended && held == p_.SPC) files += countFilesOfLaterClusters(cluster);
            progress_.fileCount.fetch_add(files, std::memory_order_relaxed);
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
    std::uint64_t byteLimit() const { return t_.byteLimit ? t_.byteLimit : UINT64_MAX; }

    // A directory larger than its first cluster goes on in the clusters its
    // chain names: their files are counted from there, up to the
    // directory's end mark. A deleted directory has no chain left, and its
    // first cluster is all that is counted.
    std::uint64_t countFilesOfLaterClusters(std::uint32_t firstCluster) {
        if (p_.SPF == 0 || p_.SPC == 0) return 0;
        if (!cells_) {
            source_ = std::make_unique<DeviceFatSectorSource>(volume_, t_.byteLimit);
            cells_ = std::make_unique<FatCellReader>(*source_, cellWidthFor(t_.fileSystem), p_.SPF, p_.firstFAT,
                                                     p_.secondFAT);
        }
        // A directory holds at most 65536 entries of 32 bytes.
        constexpr std::uint64_t kMaxDirectoryBytes = 65536ull * 32;
        const std::uint64_t maxClusters = std::max<std::uint64_t>(kMaxDirectoryBytes / (kSectorSize * p_.SPC), 1);
        const std::vector<std::uint32_t> chain = walkFatChain(firstCluster, *cells_, {maxClusters, {}});
        std::uint64_t files = 0;
        buffer_.resize(std::size_t{p_.SPC} * kSectorSize);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const std::uint64_t sector = p_.Cluster0Start + std::uint64_t{chain[i]} * p_.SPC;
            if (!volume_.read(sector, p_.SPC, buffer_.data())) break;
            // Another directory's first cluster is no continuation of this one.
            if (isDirectoryCluster(buffer_.data(), chain[i])) break;
            bool ended = false;
            files += countDirectoryFiles(buffer_.data(), p_.SPC, sector, byteLimit(), &ended);
            if (ended) break;
        }
        return files;
    }

    const VolumeReader& volume_;
    const ScanTarget& t_;
    const FatGeometry& p_;
    RecordSink& sink_;
    ScanProgress& progress_;
    const KnownFolderTest& knownFolder_;
    const std::uint64_t dataStart_;
    bool rootListed_ = false;
    std::unique_ptr<DeviceFatSectorSource> source_;
    std::unique_ptr<FatCellReader> cells_;
    std::vector<std::uint8_t> buffer_;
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
        // The position stays where the sweep stopped: "stopped at sector N".
        progress.currentSector.store(swept.sector, std::memory_order_relaxed);
        return result;
    }
    progress.currentSector.store(end, std::memory_order_relaxed);
    return result;
}

}  // namespace salvage::fs
