#include "search/basic/basic_search.h"

#include <algorithm>
#include <vector>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/boot_params.h"
#include "fs/driver.h"
#include "fs/record_sink.h"
#include "fs/volume_reader.h"
#include "search/basic/placement_steps.h"
#include "search/basic/record_tables_sink.h"
#include "search/scan_messages.h"
#include "search/scan_request.h"

namespace salvage::search {

namespace {

PlacementContext placementContext(BasicSearchState& state, FileSystemKind fileSystem) {
    return PlacementContext{state.records, {fileSystem, false}, &state.progress, state.firstUnsweptCluster};
}

void finish(BasicSearchState& state) {
    if (!state.progress.stopping()) state.progress.currentSector = state.progress.lastSector.load();
    state.nothingFound = state.records.tree.empty();
    state.finished = true;
}

}  // namespace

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
    const bool ownRange =
        sel.selectionKind == DriveItemKind::LogicalDrive || sel.selectionKind == DriveItemKind::Recognised;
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
    state.fileSystems.clear();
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

    if (!fs::driverFor(t.fileSystem)) {
        finish(state);
        return false;
    }
    bool movedToFoundPartition = false;
    // A whole disk searched for its partitions is scanned in the one found
    // of the file system asked for when there is one, not in another one
    // found beside it.
    partitions::AutomaticSearch automatic = state.automaticSearch;
    automatic.preferredFileSystem = t.fileSystem;
    partitions::armAutomaticSearch(job, reader, automatic, state.progress);
    if (job.automaticPartitionSearch)
        job.automaticPartitionSearch = [search = std::move(job.automaticPartitionSearch), &movedToFoundPartition] {
            movedToFoundPartition = search();
            return movedToFoundPartition;
        };
    bool ok = solvePartitionParameters(job) != ParamsSource::None;
    // The whole disk's search may have found the partition to scan, of
    // another file system than the one asked for when the disk has none of
    // that one: it is scanned as what it is. FAT16 may have been relabelled
    // FAT32.
    if (movedToFoundPartition) state.progress.setFileSystem(t.fileSystem);
    const fs::Driver& driver = *fs::driverFor(t.fileSystem);
    if (driver.scansWithoutParams()) ok = true;

    if (!ok) {
        publish();
        // A file system whose parameters can be estimated says so; the others end quietly.
        if (driver.hasParamsEstimate()) state.message = msg::UnableToCalculateParams;
        finish(state);
        return false;
    }
    t.targetParams = working;
    publish();
    state.progress.setFileSystem(t.fileSystem);
    // Folders read from the disk start with the lost-folder record; a scan
    // that finds every folder's parent builds its tree from nothing.
    if (driver.listsFoldersFromDisk()) results::addDirRecord(state.records.folders, miscellaneousRecord(t.fileSystem));
    if (!driver.scanLeavesLostFolders()) state.records.tree.clear();

    RecordTablesSink sink(state.records);
    fs::BasicScanJob scan(volume, t, working, sink, state.progress);
    scan.knownFolder = [&state](std::uint32_t c) { return state.records.treeItems.contains(c); };
    scan.geometryStored = publish;
    scan.foundFiles = &state.foundFiles;
    scan.mftRunList = &state.mftRunList;
    state.firstUnsweptCluster = driver.scanBasic(scan).firstUnsweptCluster;

    if (driver.scanLeavesLostFolders()) state.progress.setStatus(ScanStage::SearchingLostDirectories);
    std::lock_guard placing(state.incrementalPlacement);  // a periodic placement finishes first
    auto ctx = placementContext(state, t.fileSystem);
    runPlacementSteps(ctx);
    if (!driver.scanLeavesLostFolders()) {
        if (results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem) {
            state.records.tree.setExpanded(root, true);
            state.records.tree.sortChildren(root);
        }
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
