#include "search/basic/placement_steps.h"

#include <fmt/format.h>

#include <ctime>

#include "common/file_system_kind.h"

namespace salvage::search {

using results::DirRecord;
using results::kMiscellaneousSelf;
using results::kNoItem;
using results::TreeItem;

namespace {

void status(PlacementContext& ctx, ScanStage stage) {
    if (ctx.progress) ctx.progress->setStatus(stage);
}

// Parent 0 (FAT) and 5 (exFAT, NTFS) mean the root. On FAT, 5 is also an
// ordinary cluster number, and small volumes keep folders there: a ".."
// entry that names cluster 5 means that folder, so on FAT parent 5 stands
// for the root only in the program's own "KVR_Miscellaneous" record.
bool meansRoot(const PlacementContext& ctx, const DirRecord& r) {
    const fs::Driver* driver = ctx.driver();
    const bool own = r.self == kMiscellaneousSelf;
    // Without a file system the FAT numbers hold.
    return driver ? driver->parentMeansRoot(r.parent, own) : r.parent == 0 || (r.parent == 5 && own);
}

TreeItem rootItem(PlacementContext& ctx) {
    std::lock_guard lock(ctx.records.placement);
    return results::ensureRootItem(ctx.records.tree);
}

// The item of the record's parent folder: in Deep Search the one of the
// record's own file system (the same Cluster0Start).
TreeItem parentItemOf(PlacementContext& ctx, const DirRecord& r) {
    if (!ctx.options.deepSearch) return ctx.records.treeItems.find(r.parent);
    for (TreeItem item : ctx.records.treeItems.findAll(r.parent)) {
        const auto node = ctx.records.tree.folderNode(item);
        if (node && node->Cluster0Start == r.Cluster0Start) return item;
    }
    return kNoItem;
}

TreeItem ensureMiscellaneous(PlacementContext& ctx) {
    TreeItem misc = ctx.records.treeItems.find(kMiscellaneousSelf);
    if (misc != kNoItem && ctx.records.tree.contains(misc)) return misc;
    return results::placeFolder(ctx.records, ctx.options, rootItem(ctx), miscellaneousRecord(ctx.options.fileSystem));
}

}  // namespace

std::uint16_t packTimeOfDay(int hours, int minutes, int seconds) {
    return static_cast<std::uint16_t>(hours * 2048 + minutes * 32 + seconds);
}

std::uint16_t currentTimeOfDayPacked() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return packTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec);
}

DirRecord miscellaneousRecord(FileSystemKind fileSystem) {
    const fs::Driver* driver = fs::driverFor(fileSystem);
    DirRecord r;
    r.Name = results::kMiscellaneousName;
    r.Sector = 0;
    r.self = kMiscellaneousSelf;
    r.parent = driver ? driver->miscellaneousParent() : 0;
    r.date = 0;
    r.time = currentTimeOfDayPacked();
    return r;
}

void stepCollectLostRootFolders(PlacementContext& ctx) {
    ctx.records.folders.removePlaced();
    for (auto& root : ctx.records.rootNames.takeAll()) {
        DirRecord r;
        r.Name = root.Name;
        r.Sector = root.Sector;
        r.self = root.Self;
        const bool unswept = ctx.firstUnsweptCluster && root.Self >= *ctx.firstUnsweptCluster;
        r.parent = unswept ? 0 : kMiscellaneousSelf;
        r.date = root.date;
        r.time = root.time;
        r.Deleted = root.Deleted;
        r.Cluster0Start = root.Cluster0Start;
        results::addDirRecord(ctx.records.folders, std::move(r));
    }
}

void stepSortRecords(PlacementContext& ctx) { ctx.records.folders.sortFolderTable(); }

void stepPlaceKnownParents(PlacementContext& ctx, bool stopOnRequest) {
    auto& table = ctx.records.folders;
    const std::size_t count = table.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (stopOnRequest && ctx.progress && ctx.progress->stopping()) return;
        auto row = table.row(i);
        if (!row || row->placed) continue;
        // Where the program's own lost-folder record sorts after the root's
        // folders (FAT: its parent number is above the root's), it waits for
        // the last placement, which puts it after them (records sorted by
        // parent); placed by a periodic job it would come first or last
        // depending on when that job ran. Where it sorts first it is the
        // first record of the table and every placement puts it first.
        if (stopOnRequest && row->self == kMiscellaneousSelf && ctx.driver() &&
            ctx.driver()->miscellaneousParent() > ctx.driver()->rootSelf())
            continue;
        TreeItem parentItem = kNoItem;
        if (ctx.driver() && ctx.driver()->rootsLostFolderRecord() && row->self == kMiscellaneousSelf) {
            row->parent = ctx.driver()->rootSelf();  // the lost-folder record itself hangs under the root
            parentItem = rootItem(ctx);
        } else if (meansRoot(ctx, *row)) {
            parentItem = rootItem(ctx);
        } else {
            parentItem = parentItemOf(ctx, *row);
            if (parentItem == kNoItem) continue;
        }
        if (results::placeFolder(ctx.records, ctx.options, parentItem, *row) != kNoItem) table.setPlaced(i);
    }
}

void stepPlaceChildren(PlacementContext& ctx) {
    auto& table = ctx.records.folders;
    auto& tree = ctx.records.tree;
    if (TreeItem root = tree.firstItem(); root != kNoItem) tree.setExpanded(root, true);
    std::uint64_t unnamed = 0;
    for (std::uint64_t n = 0; n < tree.folderNodeCount(); ++n) {
        if (table.empty()) break;
        auto node = tree.folderNodeAt(n);
        if (!node || node->self == kMiscellaneousSelf) continue;
        for (std::size_t index : table.rowsWithParent(node->self)) {
            auto row = table.row(index);
            if (!row) continue;
            if (ctx.options.deepSearch && row->Cluster0Start != node->Cluster0Start) continue;
            if (!row->placed) {
                if (row->Name.empty()) row->Name = fmt::format("DIR_{}", ++unnamed);
                results::placeFolder(ctx.records, ctx.options, node->item, *row);
            }
            table.erase(index);
        }
    }
}

void stepPlaceLostFolders(PlacementContext& ctx) {
    auto& table = ctx.records.folders;
    table.removePlaced();
    const TreeItem misc = ensureMiscellaneous(ctx);
    for (std::size_t i = table.size(); i-- > 0;) {
        auto row = table.row(i);
        if (!row) continue;
        if (row->self != kMiscellaneousSelf && !meansRoot(ctx, *row)) {
            TreeItem parentItem = parentItemOf(ctx, *row);
            if (parentItem == kNoItem) {
                parentItem = misc;
                row->parent = kMiscellaneousSelf;
            }
            results::placeFolder(ctx.records, ctx.options, parentItem, *row);
        }
        table.erase(i);
    }
    table.compact();
    if (misc != kNoItem) ctx.records.tree.setExpanded(misc, true);
}

std::uint64_t stepAddPlaceholderFolders(PlacementContext& ctx) {
    std::uint64_t added = 0;
    for (const std::uint64_t parent : ctx.records.entries.parents()) {
        if (parent == 5 || parent == 0) continue;
        if (ctx.records.treeItems.contains(parent) || !ctx.records.folders.rowsWithSelf(parent).empty()) continue;
        DirRecord r;
        r.Name = fmt::format("DIR{}", ++added);
        r.self = parent;
        r.parent = kMiscellaneousSelf;
        results::addDirRecord(ctx.records.folders, std::move(r));
        if (ctx.progress) ctx.progress->folderCount.fetch_add(1, std::memory_order_relaxed);
    }
    return added;
}

void runPlacementSteps(PlacementContext& ctx) {
    if (ctx.driver() && !ctx.driver()->listsFoldersFromDisk()) ctx.records.entries.sortEntryVector();
    status(ctx, ScanStage::PlacingLostDirectories);
    stepCollectLostRootFolders(ctx);
    status(ctx, ScanStage::SortingDirectories);
    stepSortRecords(ctx);
    status(ctx, ScanStage::ArrangingDirectories);
    stepPlaceKnownParents(ctx);
    status(ctx, ScanStage::ArrangingSubDirectories);
    stepPlaceChildren(ctx);
    status(ctx, ScanStage::ManagingLostDirectories);
    stepPlaceLostFolders(ctx);
}

}  // namespace salvage::search
