#include "search/basic/basic_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/boot_params.h"
#include "fs/exfat/exfat_reader.h"
#include "fs/fat/directory_trail.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_entry.h"
#include "fs/fat/fat_sector_source.h"
#include "fs/ntfs/ntfs_basic_scan.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"
#include "search/basic/placement_steps.h"
#include "search/scan_messages.h"

namespace salvage::search {

namespace {

constexpr std::uint32_t kSweepSectors = 2048;  // 1 MiB per read

// Delivers what the exFAT and NTFS scanners find into the record tables.
// The scanners count what they find themselves.
class TableSink : public fs::RecordSink {
public:
    explicit TableSink(BasicSearchState& state) : state_(state) {}
    void addDirRecord(results::DirRecord record) override {
        results::addDirRecord(state_.records.folders, std::move(record));
    }
    void addEntryRecord(results::EntryRecord record) override { state_.records.entries.add(std::move(record)); }
    void expectEntries(std::size_t count) override { state_.records.entries.reserve(count); }

private:
    BasicSearchState& state_;
};

PlacementContext placementContext(BasicSearchState& state, FileSystemKind fileSystem) {
    return PlacementContext{state.records, {fileSystem, false}, &state.progress, state.firstUnsweptCluster};
}

// The folder entries of the root directory, before the sweep.
void listRootIntoNameTable(const fs::VolumeReader& volume, const fs::ScanTarget& t, const fs::PartitionParams& p,
                           BasicSearchState& state) {
    fs::DeviceFatSectorSource source(volume, t.byteLimit);
    fs::EntryFilter filter;
    filter.foldersOnly = true;
    filter.byteLimit = t.byteLimit;
    // Long names are read back along the root's own chain.
    fs::DirectorySectorTrail trail(source);
    const fs::SectorFetch fetch = trail.fetch();

    std::array<std::uint8_t, kSectorSize> sector{};
    auto listSector = [&](std::uint64_t number) -> bool {  // false at the end of the directory
        trail.enter(number);
        if (!source.read(number, 1, sector.data())) return true;
        for (unsigned i = 0; i < fs::kFatEntriesPerSector; ++i) {
            auto decoded = fs::decodeFatEntry(fs::SectorSpan(sector), i, number, filter, fetch);
            if (decoded.endOfDirectory) return false;
            if (!decoded.entry || decoded.entry->displayName.empty()) continue;
            results::RootEntryRecord r;
            r.Self = decoded.entry->firstCluster;
            r.Name = decoded.entry->displayName;
            r.date = decoded.entry->date;
            r.time = decoded.entry->time;
            r.Sector = number;
            r.Deleted = decoded.entry->deleted;
            state.records.rootNames.add(std::move(r));
        }
        return true;
    };

    if (t.fileSystem == FileSystemKind::Fat16) {
        for (std::uint32_t s = 0; s < p.RootSectors; ++s)
            if (!listSector(std::uint64_t{p.RootStart} + s)) return;
        return;
    }
    const auto chain = fs::getFatChain(p.RootStart, t.fileSystem, p.SPF, p.firstFAT, source,
                                       [&](std::uint32_t c) { return state.records.treeItems.contains(c); });
    for (std::uint32_t cluster : chain) {
        const std::uint64_t first = p.Cluster0Start + std::uint64_t{cluster} * p.SPC;
        for (std::uint32_t s = 0; s < p.SPC; ++s)
            if (!listSector(first + s)) return;
    }
}

void recordDirectoryCluster(BasicSearchState& state, const std::uint8_t* sector, std::uint64_t sectorNumber,
                            std::uint32_t cluster) {
    const std::uint64_t count = state.progress.folderCount.fetch_add(1, std::memory_order_relaxed) + 1;
    results::DirRecord r;
    r.Name = fmt::format("DIR{}", count);
    if (auto root = state.records.rootNames.takeLast(cluster)) {
        r.Name = root->Name;
        r.Deleted = root->Deleted;
    }
    r.Sector = sectorNumber;
    r.self = cluster;
    r.parent = (std::uint32_t{le16(sector, 52)} << 16) | le16(sector, 58);
    r.date = le16(sector, 24);
    r.time = le16(sector, 22);
    results::addDirRecord(state.records.folders, std::move(r));
}

// The file entries in the sectors of a directory cluster the sweep holds,
// for the progress counter: counted as they are met, the whole directory
// being listed only when the user opens it.
std::uint64_t countFileEntries(const std::uint8_t* sectors, std::uint64_t sectorCount, std::uint64_t firstSector,
                               std::uint64_t byteLimit) {
    fs::EntryFilter filter;
    filter.filesOnly = true;
    filter.byteLimit = byteLimit;
    std::uint64_t files = 0;
    for (std::uint64_t s = 0; s < sectorCount; ++s) {
        const fs::SectorSpan sector(sectors + s * kSectorSize, kSectorSize);
        for (unsigned i = 0; i < fs::kFatEntriesPerSector; ++i) {
            const fs::DecodedEntry decoded = fs::decodeFatEntry(sector, i, firstSector + s, filter);
            if (decoded.endOfDirectory) return files;
            if (decoded.entry) ++files;
        }
    }
    return files;
}

// Sweeps the data area for directory clusters, examining the first sector of
// every cluster in place in one buffer that 1 MiB reads fill.
void sweepFat(const fs::VolumeReader& volume, const fs::ScanTarget& t, const fs::PartitionParams& p,
              BasicSearchState& state) {
    if (p.SPC == 0) return;
    const std::uint64_t dataStart = p.Cluster0Start + 2ull * p.SPC;
    const std::uint64_t end = t.endSector;
    state.progress.firstSector = dataStart;
    state.progress.lastSector = end;
    state.progress.setStatus(ScanStage::SweepingSectors, end);

    std::vector<std::uint8_t> buffer(std::size_t{kSweepSectors} * kSectorSize);
    std::array<std::uint8_t, kSectorSize> single{};
    bool rootListed = false;
    auto listRootOnce = [&] {
        if (rootListed) return;
        rootListed = true;
        listRootIntoNameTable(volume, t, p, state);
    };
    std::uint64_t pos = dataStart;
    while (pos < end) {
        if (state.progress.stopping()) break;
        // Reads end on 1 MiB boundaries of the device, so each one covers
        // whole pages of the page cache.
        const std::uint64_t next = std::min(end, (pos / kSweepSectors + 1) * kSweepSectors);
        const auto count = static_cast<std::uint32_t>(next - pos);
        state.progress.currentSector.store(pos, std::memory_order_relaxed);
        if (t.byteLimit && pos * kSectorSize >= t.byteLimit) break;
        const storage::ReadResult got = volume.readCounted(pos, count, buffer.data());
        if (got.ok()) {
            // Sectors past the end of the device read as zeros, never as
            // what the previous read left in the buffer.
            const auto wanted = static_cast<std::size_t>(count * kSectorSize);
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(std::min(got.bytes, wanted)),
                      buffer.begin() + static_cast<std::ptrdiff_t>(wanted), std::uint8_t{0});
            listRootOnce();
        }
        // First cluster boundary inside this read.
        const std::uint64_t into = (pos - dataStart) % p.SPC;
        for (std::uint64_t s = into ? p.SPC - into : 0; s < count; s += p.SPC) {
            const std::uint8_t* sector = buffer.data() + s * kSectorSize;
            if (got.failed()) {
                // After a failed block read each cluster is read alone, so a
                // bad sector loses its own cluster only.
                if (!volume.read(pos + s, 1, single.data())) continue;
                listRootOnce();
                sector = single.data();
            }
            if (sector[0] != '.' || sector[1] != ' ') continue;  // cheap first test
            const std::uint64_t cluster64 = 2 + (pos + s - dataStart) / p.SPC;
            if (cluster64 > 0xFFFFFFFFull) break;
            const auto cluster = static_cast<std::uint32_t>(cluster64);
            if (!isDirectoryCluster(sector, cluster)) continue;
            recordDirectoryCluster(state, sector, pos + s, cluster);
            const std::uint64_t held = got.failed() ? 1 : std::min<std::uint64_t>(p.SPC, count - s);
            state.progress.fileCount.fetch_add(
                countFileEntries(sector, held, pos + s, t.byteLimit ? t.byteLimit : UINT64_MAX),
                std::memory_order_relaxed);
        }
        pos = next;
    }
    if (pos < end && state.progress.stopping()) {
        // Stopped: the root's folders are known all the same, and the
        // clusters from the first one not examined on were not looked at.
        listRootOnce();
        state.firstUnsweptCluster = 2 + (pos - dataStart + p.SPC - 1) / p.SPC;
    }
    state.progress.currentSector.store(end, std::memory_order_relaxed);
}

void finish(BasicSearchState& state) {
    if (!state.progress.stopping()) state.progress.currentSector = state.progress.lastSector.load();
    state.nothingFound = state.records.tree.empty();
    state.finished = true;
}

}  // namespace

bool isDirectoryCluster(const std::uint8_t* s, std::uint32_t cluster) {
    if (s[0] != '.' || s[1] != ' ' || s[32] != '.' || s[33] != '.' || s[34] != ' ') return false;
    const std::uint32_t self = (std::uint32_t{le16(s, 20)} << 16) | le16(s, 26);
    return self == cluster;
}

fs::ScanTarget basicScanTarget(const BasicSelection& sel) {
    fs::ScanTarget t;
    t.fileSystem = sel.fileSystem;
    t.searchMode = SearchMode::Basic;
    t.diskNumber = sel.diskNumber;
    t.partitionNumber = sel.partitionNumber;
    t.partitionStart = sel.partitionStart;
    t.partitionEnd = sel.partitionEnd;
    const bool range = sel.rangeEnd > sel.rangeFirst;
    t.firstSector = range ? sel.rangeFirst : sel.partitionStart;
    t.endSector = range ? sel.rangeEnd : sel.partitionEnd;
    if (sel.diskSectors) t.endSector = std::min(t.endSector, sel.diskSectors);
    const bool ownRange = sel.selectionKind == SelectionKind::Logical || sel.selectionKind == SelectionKind::Recognised;
    t.byteLimit = (ownRange ? sel.partitionEnd : std::max(sel.partitionEnd, sel.diskSectors)) * kSectorSize;
    t.selectionKind = sel.selectionKind;
    t.originalFileSystem = t.fileSystem;
    t.devicePath = sel.devicePath;
    return t;
}

void startBasicScan(BasicSearchState& state, const BasicSelection& selection) {
    startBasicScan(state, basicScanTarget(selection));
}

void startBasicScan(BasicSearchState& state, fs::ScanTarget target) {
    state.target = std::move(target);
    state.workingParams = {};
    state.bootSectorUnusable = false;
    state.records.clearAll();
    state.foundFiles.clear();
    state.mftRunList = {};
    state.firstUnsweptCluster.reset();
    state.progress.reset(state.target.firstSector, state.target.endSector);
    state.progress.setFileSystem(state.target.fileSystem);
    state.progress.setStatus(ScanStage::ValidatingPartition);
    state.nothingFound = false;
    state.finished = false;
    state.message.clear();
}

bool runBasicScan(storage::SectorReader& reader, BasicSearchState& state) {
    // The worker's own copies: what it corrects reaches the state through
    // publish(), under the lock other threads read them with.
    fs::ScanTarget t = state.targetNow();
    fs::PartitionParams working;
    bool bootSectorUnusable = false;
    auto publish = [&] {
        std::lock_guard lock(state.paramsLock);
        state.target = t;
        state.workingParams = working;
        state.bootSectorUnusable = bootSectorUnusable;
    };
    state.progress.setFileSystem(t.fileSystem);
    // The selection's device: every read of this scan goes to it.
    const fs::VolumeReader volume{reader.openSharedDevice(t.devicePath)};

    fs::ParamsJob job(reader, t, working, bootSectorUnusable);
    job.clearRecordTables = [&state] { state.records.clearDirectoryRecords(); };
    job.progress = &state.progress;

    const bool fatFamily = isFat(t.fileSystem) || t.fileSystem == FileSystemKind::Exfat;
    if (!fatFamily && t.fileSystem != FileSystemKind::Ntfs) {
        finish(state);
        return false;
    }
    bool ok = fs::computePartitionParameters(job);
    if (t.fileSystem == FileSystemKind::Exfat) ok = true;  // the exFAT scan goes on whatever the boot sector said

    if (fatFamily) {
        if (!ok) {
            ok = fs::estimateFatParameters(job);
            if (!ok) {
                publish();
                state.message = msg::UnableToCalculateParams;
                finish(state);
                return false;
            }
        }
        t.targetParams = working;
        publish();
        state.progress.setFileSystem(t.fileSystem);  // FAT16 may have been relabelled FAT32
        if (isFat(t.fileSystem)) {
            results::addDirRecord(state.records.folders, miscellaneousRecord(t.fileSystem));
            sweepFat(volume, t, working, state);
        } else {
            state.progress.setStatus(ScanStage::ReadingExfat, t.endSector);
            TableSink sink(state);
            const fs::exfat::GeometryFound store = [&](const fs::exfat::ExfatGeometry& g) {
                g.storeInto(working);
                g.storeInto(t.targetParams);
                publish();
            };
            fs::exfat::scanExfatBasic(volume, t, sink, state.progress, store, &state.foundFiles);
        }
        state.progress.setStatus(ScanStage::SearchingLostDirectories);
        std::lock_guard placing(state.incrementalPlacement);  // a periodic placement finishes first
        auto ctx = placementContext(state, t.fileSystem);
        runPlacementSteps(ctx);
        finish(state);
        return true;
    }

    // NTFS
    if (!ok) {
        publish();
        finish(state);
        return false;
    }
    t.targetParams = working;
    publish();
    state.records.tree.clear();
    state.progress.setStatus(ScanStage::SearchingNtfsDirectories);
    TableSink sink(state);
    fs::ntfs::scanNtfsBasic(volume, t.targetParams, state.mftRunList, sink, state.progress);
    std::lock_guard placing(state.incrementalPlacement);
    auto ctx = placementContext(state, t.fileSystem);
    runPlacementSteps(ctx);
    if (results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem) {
        state.records.tree.setExpanded(root, true);
        state.records.tree.sortChildren(root);
    }
    finish(state);
    return true;
}

void placeIncrementally(BasicSearchState& state) {
    std::unique_lock lock(state.incrementalPlacement, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // The worker may still be rewriting the target (a FAT16 found to be
    // FAT32) while this runs on another thread: the periodic job takes the
    // file system the worker publishes through the progress, never the target.
    PlacementContext ctx{state.records, {state.progress.fileSystem(), false}, &state.progress, std::nullopt};
    stepPlaceKnownParents(ctx, true);
}

void stopBasicScan(BasicSearchState& state) {
    state.progress.setStatus(ScanStage::Arranging);
    state.progress.stopRequested = true;
}

}  // namespace salvage::search
