#include "search/deep/deep_search.h"

#include "fs/boot_params.h"
#include "fs/exfat/exfat_driver.h"
#include "fs/fat/fat_driver.h"
#include "fs/ntfs/ntfs_driver.h"
#include "search/basic/placement_steps.h"
#include "search/deep/deep_rebuild.h"
#include "search/deep/exfat_deep.h"
#include "search/deep/fat_analysis.h"
#include "search/deep/fat_deep_sweep.h"
#include "search/deep/ntfs_deep.h"
#include "search/deep/ntfs_placement.h"
#include "search/deep/orphan_assignment.h"
#include "search/deep/signature_carving.h"

namespace salvage::search {

namespace {

void finish(DeepSearchState& state) {
    if (!state.progress.stopping()) state.progress.currentSector = state.progress.lastSector.load();
    state.nothingFound = state.records.tree.empty();
    state.finished = true;
}

fs::VolumeReader deviceOf(storage::SectorReader& reader, const DeepSearchState& state) {
    return fs::VolumeReader{reader.openDevice(state.targetNow().devicePath)};
}

// Waits for the periodic jobs that are running and keeps new ones out.
void endPeriodicJobs(DeepSearchState& state) {
    state.sweepEnded = true;
    std::scoped_lock wait(state.analysisRunning, state.harvestRunning, state.arrangementRunning);
}

}  // namespace

void startDeepScan(DeepSearchState& state, fs::ScanTarget target) {
    target.searchMode = SearchMode::Deep;
    startBasicScan(state, std::move(target));
    state.bootSectors.clear();
    state.dirClusters.clear();
    state.orphanDirs.clear();
    state.indexRecords.clear();
    state.indexClusters.clear();
    state.ntfsBootSectors.clear();
    state.mftSelfRecords.clear();
    state.firstRecordCopies.clear();
    state.indexNames.clear();
    state.recordKeys.clear();
    state.sweepEnded = false;
    state.geometrySeeded = false;
    state.rootCheck = 0;
    state.rootsHarvested = 0;
    state.miscCreated = false;
    state.dirNumber = 1;
}

namespace {

// What the selection's boot sector says before the sweep, when it says
// anything: into `working`, and into t.targetParams when it is consistent.
// The sweep looks for the file system the user chose whatever it says.
bool computeBeforeSweep(storage::SectorReader& reader, DeepSearchState& state, fs::ScanTarget& t,
                        fs::PartitionParams& working) {
    const FileSystemKind chosen = t.fileSystem;
    bool bootSectorUnusable = false;
    fs::ParamsJob job(reader, t, working, bootSectorUnusable);
    job.progress = &state.progress;
    // A whole disk without boot sector is searched for a partition of the
    // chosen file system, and the sweep covers that one.
    partitions::AutomaticSearch automatic = state.automaticSearch;
    automatic.onlyFileSystem = chosen;
    partitions::armAutomaticSearch(job, reader, automatic, state.progress);
    if (fs::computePartitionParameters(job)) t.targetParams = working;
    t.fileSystem = chosen;
    return bootSectorUnusable;
}

// Hands the worker's target and parameters to the other threads.
void publish(DeepSearchState& state, const fs::ScanTarget& t, const fs::PartitionParams& working,
             bool bootSectorUnusable) {
    {
        std::lock_guard lock(state.paramsLock);
        state.target = t;
        state.workingParams = working;
        state.bootSectorUnusable = bootSectorUnusable;
    }
    state.progress.setFileSystem(t.fileSystem);
}

bool runNtfsScan(const fs::Driver& driver, storage::SectorReader& reader, DeepSearchState& state, fs::ScanTarget t) {
    fs::PartitionParams working;
    const bool bootSectorUnusable = computeBeforeSweep(reader, state, t, working);
    publish(state, t, working, bootSectorUnusable);
    const fs::VolumeReader volume{reader.openSharedDevice(t.devicePath)};
    state.records.tree.clear();
    const results::PlaceOptions placement{driver.kind(), false};
    deep::sweepNtfs(volume, state, placement, t, working);
    endPeriodicJobs(state);
    if (t.targetParams.SPC == 0) {
        if (const auto placed = deep::placeNtfsVolume(reader, state, t)) {
            // The selection does not start with the volume (a whole disk, a
            // range): it lies where a boot sector or a copy of $MFT says.
            t.targetParams = placed->params;
            t.partitionStart = placed->partitionStart;
            if (placed->partitionEnd) t.partitionEnd = placed->partitionEnd;
        } else {
            // No boot sector: the volume starts where the selection does, and
            // its cluster size is the one its directories' index blocks fit.
            t.targetParams.Cluster0Start = t.firstSector;
            if (const auto spc = deep::clusterSizeFromIndexBlocks(state, t.firstSector)) t.targetParams.SPC = *spc;
        }
        std::lock_guard lock(state.paramsLock);
        state.target.targetParams = t.targetParams;
        state.target.partitionStart = t.partitionStart;
        state.target.partitionEnd = t.partitionEnd;
    }
    deep::rebuildNtfs(volume, state, placement);
    deep::carveUnclaimedClusters(reader, state);
    finish(state);
    return true;
}

bool runExfatScan(const fs::Driver& driver, storage::SectorReader& reader, DeepSearchState& state, fs::ScanTarget t) {
    fs::PartitionParams working;
    const bool bootSectorUnusable = computeBeforeSweep(reader, state, t, working);
    // A found partition's computation counts as done; a cluster size of 0
    // becomes 1 so that clusters can be counted at all.
    if (working.SPC == 0) working.SPC = 1;
    if (t.selectionKind == DriveItemKind::Recognised) working.partitionByteOffset = 0;
    publish(state, t, working, bootSectorUnusable);
    const fs::VolumeReader volume{reader.openSharedDevice(t.devicePath)};
    const auto continuations = deep::sweepExfat(volume, state, t, working);
    endPeriodicJobs(state);
    deep::rebuildExfat(state, {driver.kind(), false}, continuations);
    deep::carveUnclaimedClusters(reader, state);
    finish(state);
    return true;
}

bool runFatScan(const fs::Driver& /*driver*/, storage::SectorReader& reader, DeepSearchState& state, fs::ScanTarget t) {
    const FileSystemKind chosen = t.fileSystem;
    fs::PartitionParams working;
    const bool bootSectorUnusable = computeBeforeSweep(reader, state, t, working);
    publish(state, t, working, bootSectorUnusable);
    const fs::VolumeReader volume{reader.openSharedDevice(t.devicePath)};

    deep::sweepFat(volume, state, t, working);
    endPeriodicJobs(state);
    state.progress.currentSector.store(state.progress.stopping() ? state.progress.currentSector.load() : t.endSector);

    deep::mergeOrphanDirs(state);
    if (state.dirClusters.empty()) deep::useFirstBootSector(volume, state);
    deep::analyseFileSystems(state, false);
    if (state.fileSystems.empty()) {
        finish(state);
        return true;
    }
    deep::assignOrphansByContent(volume, state);
    deep::locateFats(volume, state);
    deep::loadFileSystemParams(state, 1);
    deep::harvestRootNames(volume, state, false);
    if (!state.miscCreated.exchange(true)) state.records.folders.insertFront(miscellaneousRecord(chosen));
    deep::runDeepRebuild(volume, state);
    deep::carveUnclaimedClusters(reader, state);
    finish(state);
    return true;
}

// exFAT and NTFS place what the sweep found while it runs.
void addPlacementJobs(PeriodicJobs& jobs, storage::SectorReader&, DeepSearchState& state) {
    jobs.add(std::chrono::seconds(10), [&state] {
        if (!state.sweepEnded.load()) placeIncrementally(state);
    });
}

// FAT analyses, harvests and arranges what the sweep found while it runs.
void addFatJobs(PeriodicJobs& jobs, storage::SectorReader& reader, DeepSearchState& state) {
    using std::chrono::seconds;
    jobs.add(seconds(10), [&reader, &state] { analyseIncrementally(reader, state); });
    jobs.add(seconds(15), [&reader, &state] { harvestIncrementally(reader, state); });
    jobs.add(seconds(20), [&reader, &state] { arrangeIncrementally(reader, state); });
}

// The Deep Search of each file system: its sweep, analysis and rebuild, and
// the jobs that run beside the sweep. They stay here, not with the file
// system's driver, because they fill the results tables.
struct DeepEngine {
    const fs::Driver& driver;
    bool (*run)(const fs::Driver&, storage::SectorReader&, DeepSearchState&, fs::ScanTarget);
    void (*addJobs)(PeriodicJobs&, storage::SectorReader&, DeepSearchState&);
    bool analysesFileSystems;  // the sweep's finds are sorted into file systems (FatSystemRow)
};

const DeepEngine kDeepEngines[] = {
    {fs::fat16Driver(), runFatScan, addFatJobs, true},
    {fs::fat32Driver(), runFatScan, addFatJobs, true},
    {fs::exfat::exfatDriver(), runExfatScan, addPlacementJobs, false},
    {fs::ntfs::ntfsDriver(), runNtfsScan, addPlacementJobs, false},
};

const DeepEngine* deepEngineFor(FileSystemKind kind) {
    const fs::Driver* driver = fs::driverFor(kind);
    for (const DeepEngine& engine : kDeepEngines)
        if (&engine.driver == driver) return &engine;
    return nullptr;
}

}  // namespace

bool runDeepScan(storage::SectorReader& reader, DeepSearchState& state) {
    fs::ScanTarget t = state.targetNow();
    if (const DeepEngine* engine = deepEngineFor(t.fileSystem)) return engine->run(engine->driver, reader, state, std::move(t));
    state.sweepEnded = true;
    finish(state);
    return false;
}

bool deepSearchAnalysesFileSystems(FileSystemKind kind) {
    const DeepEngine* engine = deepEngineFor(kind);
    return engine && engine->analysesFileSystems;
}

void stopDeepScan(DeepSearchState& state) {
    state.progress.stopRequested = true;
    state.sweepEnded = true;
}

void addPeriodicJobs(PeriodicJobs& jobs, storage::SectorReader& reader, DeepSearchState& state) {
    if (const DeepEngine* engine = deepEngineFor(state.fileSystemNow())) engine->addJobs(jobs, reader, state);
}

void analyseIncrementally(storage::SectorReader& /*reader*/, DeepSearchState& state) {
    if (state.sweepEnded.load()) return;
    std::unique_lock running(state.analysisRunning, std::try_to_lock);
    if (!running.owns_lock() || state.sweepEnded.load()) return;
    std::unique_lock rows(state.rowsByPosition, std::try_to_lock);
    if (!rows.owns_lock()) return;
    deep::analyseFileSystems(state, true);
}

void harvestIncrementally(storage::SectorReader& reader, DeepSearchState& state) {
    if (state.sweepEnded.load()) return;
    std::unique_lock running(state.harvestRunning, std::try_to_lock);
    if (!running.owns_lock() || state.sweepEnded.load()) return;
    deep::harvestRootNames(deviceOf(reader, state), state, true);
}

void arrangeIncrementally(storage::SectorReader& reader, DeepSearchState& state) {
    if (state.sweepEnded.load()) return;
    std::unique_lock running(state.arrangementRunning, std::try_to_lock);
    if (!running.owns_lock() || state.sweepEnded.load()) return;
    std::unique_lock rows(state.rowsByPosition, std::try_to_lock);
    if (!rows.owns_lock()) return;
    deep::arrangeDeepFolders(deviceOf(reader, state), state, true);
}

}  // namespace salvage::search
