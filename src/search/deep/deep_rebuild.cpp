#include "search/deep/deep_rebuild.h"

#include <fmt/format.h>

#include <algorithm>

#include "results/place_folder.h"
#include "search/basic/placement_steps.h"
#include "search/deep/fat_analysis.h"

namespace salvage::search::deep {

namespace {

using results::DirRecord;
using results::kNoItem;

PlacementContext placementContext(DeepSearchState& state) {
    return PlacementContext{state.records, {state.fileSystemNow(), true}, &state.progress, std::nullopt};
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void removeMarked(DeepSearchState& state) {
    state.dirClusters.withRows(
        [](std::vector<DirClusterRow>& rows) { std::erase_if(rows, [](const DirClusterRow& r) { return r.marked; }); });
}

// The directory rows of file system `number` become folder records; those
// whose parent is the root are placed under "Root" at once.
void convertRows(DeepSearchState& state, std::uint64_t number) {
    PlacementContext ctx = placementContext(state);
    const std::size_t count = state.dirClusters.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto row = state.dirClusters.row(i);
        if (!row || row->marked || row->fileSystem != number) continue;
        DirRecord r;
        r.Name = trimmed(row->Name);
        r.Deleted = row->deleted;
        if (r.Name.empty()) {
            if (auto root = state.records.rootNames.takeLast(static_cast<std::uint32_t>(row->selfCluster),
                                                             row->Cluster0Start)) {
                r.Name = root->Name;
                r.Deleted = root->Deleted;
            }
        }
        const std::uint64_t folderNumber = state.dirNumber.fetch_add(1);
        if (r.Name.empty()) r.Name = fmt::format("DIR{}", folderNumber);
        r.Sector = row->Sector;
        r.self = row->selfCluster;
        r.parent = row->parentCluster;
        r.date = row->date;
        r.time = row->time;
        r.Cluster0Start = row->Cluster0Start;
        if (r.parent == 0) {
            results::placeFolder(state.records, ctx.options, kNoItem, r);
        } else {
            results::addDirRecord(state.records.folders, std::move(r));
        }
        state.dirClusters.update(i, [](DirClusterRow& d) { d.marked = true; });
    }
    removeMarked(state);
}

// Places the records whose parent is known; the final run also pulls every
// placed folder's children and sorts the folders under "Root".
void placeArranged(DeepSearchState& state, bool incremental) {
    PlacementContext ctx = placementContext(state);
    stepPlaceKnownParents(ctx, incremental);
    if (incremental) return;
    state.progress.setStatus(ScanStage::DeepArrangingSubDirectories);
    stepPlaceChildren(ctx);
    state.progress.setStatus(ScanStage::DeepManagingLostDirectories);
    if (const results::TreeItem root = state.records.tree.firstItem(); root != kNoItem)
        state.records.tree.sortChildren(root);
}

}  // namespace

void arrangeDeepFolders(const fs::VolumeReader& device, DeepSearchState& state, bool incremental) {
    if (incremental && state.sweepEnded.load()) return;
    // Folders of the root take their names from the root directory: a
    // periodic run converts nothing before that has been read.
    if (incremental && state.rootsHarvested.load() == 0) return;
    removeMarked(state);
    {
        std::lock_guard lock(state.records.placement);
        results::ensureRootItem(state.records.tree);
    }
    const std::size_t systems = state.fileSystems.size();
    if (!incremental && systems >= 2) {
        state.progress.setStatus(ScanStage::DeepSortingDirectories);
        state.dirClusters.withRows([](std::vector<DirClusterRow>& rows) {
            std::stable_sort(rows.begin(), rows.end(), [](const DirClusterRow& a, const DirClusterRow& b) {
                return a.fileSystem < b.fileSystem;
            });
        });
    }
    const std::size_t passes = incremental ? std::min<std::size_t>(systems, 1) : systems;
    for (std::size_t n = 1; n <= passes; ++n) {
        if (!incremental)
            state.progress.setStatusPart(ScanStage::DeepArrangingFileSystem, static_cast<std::uint32_t>(n),
                                         static_cast<std::uint32_t>(systems));
        if (!state.miscCreated.exchange(true))
            state.records.folders.insertFront(miscellaneousRecord(state.fileSystemNow()));
        convertRows(state, n);
        if (auto row = state.fileSystems.row(n - 1); row && row->firstFAT == 0 && !incremental) {
            searchFats(device, *row, 0);
            state.fileSystems.update(n - 1, [&](FatSystemRow& r) { r = *row; });
        }
        placeArranged(state, incremental);
    }
    if (incremental) return;
    // Root folders no directory cluster took go under "KVR_Miscellaneous";
    // what has no placed parent after the last pass goes there too.
    PlacementContext ctx = placementContext(state);
    stepCollectLostRootFolders(ctx);
    state.records.rootNames.clear();
    state.records.folders.sortFolderTable();
    state.progress.setStatus(ScanStage::DeepArrangingDirectories);
    placeArranged(state, false);
    stepPlaceLostFolders(ctx);
    state.progress.setStatus(ScanStage::DeepListingLostDirectories);
}

void runDeepRebuild(const fs::VolumeReader& device, DeepSearchState& state) {
    state.progress.setStatus(ScanStage::DeepSearchingLostDirectories);
    state.sweepEnded = true;
    std::lock_guard arranging(state.arrangementRunning);  // a periodic run finishes first
    arrangeDeepFolders(device, state, false);
    loadFileSystemParams(state, 1);
}

}  // namespace salvage::search::deep
