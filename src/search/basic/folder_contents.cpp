#include "search/basic/folder_contents.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fs/driver.h"
#include "fs/entry_time_text.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_sector_source.h"
#include "fs/fat/subfolder_names.h"
#include "fs/time_fields.h"
#include "fs/volume.h"
#include "fs/volume_reader.h"
#include "results/place_folder.h"
#include "search/basic/entry_folder_listing.h"
#include "search/basic/subfolder_naming.h"
#include "search/deep/deep_search.h"
#include "fs/fat/fat_system_params.h"

namespace salvage::search {

using results::FileRow;
using results::kNoItem;
using results::TreeItem;

namespace {

// The root's record number where no file system is chosen.
constexpr std::uint64_t kEntryRootSelf = 5;

bool isRootItem(const BasicSearchState& state, TreeItem item) {
    return item == state.records.tree.firstItem() && state.records.tree.text(item) == results::kRootItemText;
}

// A Deep Search whose sweep found several file systems (FatSystemRow): each
// folder is read with its own file system's geometry.
bool deepFat(const fs::ScanTarget& t) {
    return t.searchMode == SearchMode::Deep && deepSearchAnalysesFileSystems(t.fileSystem);
}

fs::ScanTarget targetOfSystem(const BasicSearchState& state, const fs::ScanTarget& scan, const FatSystemRow& row) {
    return fs::fileSystemTarget(scan, row, state.workingNow());
}

}  // namespace

fs::ScanTarget folderTarget(const BasicSearchState& state, std::uint64_t cluster0Start) {
    const fs::ScanTarget t = state.targetNow();
    if (!deepFat(t) || state.fileSystems.empty()) return t;
    auto row = state.fileSystems.withCluster0Start(cluster0Start);
    if (!row) row = state.fileSystems.row(0);
    return targetOfSystem(state, t, *row);
}

const results::FileListColumns& fileListColumns(const BasicSearchState& state) {
    const fs::ScanTarget t = state.targetNow();
    const fs::Driver* driver = fs::driverFor(t.fileSystem);
    return driver ? driver->listColumns(deepFat(t)) : results::entryListColumns();
}

std::uint64_t folderSelf(const BasicSearchState& state, TreeItem item) {
    if (isRootItem(state, item)) {
        const fs::Driver* driver = fs::driverFor(state.fileSystemNow());
        return driver ? driver->rootSelf() : kEntryRootSelf;
    }
    auto node = state.records.tree.folderNode(item);
    return node ? node->self : 0;
}

namespace {

// The FAT readers of the file systems a Deep Search's folders belong to, one
// each, kept while all folders are named: a FAT block read for one folder
// serves the next of its file system without a new read.
class FatReadersBySystem {
public:
    explicit FatReadersBySystem(storage::SectorReader& reader) : reader_(reader) {}

    // The reader of `own`'s FAT; null for a file system without a FAT size
    // (its listing chain is a folder's first cluster, which the naming's own
    // walk gives).
    fs::FatCellReader* cellsOf(const fs::ScanTarget& own) {
        const fs::PartitionParams& p = own.targetParams;
        if (p.SPF == 0) return nullptr;
        const fs::FatCellWidth width = fs::cellWidthFor(own.fileSystem);
        for (const auto& r : readers_)
            if (r->devicePath == own.devicePath && r->byteLimit == own.byteLimit && r->width == width &&
                r->SPF == p.SPF && r->firstFAT == p.firstFAT && r->secondFAT == p.secondFAT)
                return &r->cells;
        readers_.push_back(std::make_unique<Reader>(reader_, own, width));
        return &readers_.back()->cells;
    }

private:
    struct Reader {
        Reader(storage::SectorReader& reader, const fs::ScanTarget& own, fs::FatCellWidth w)
            : devicePath(own.devicePath),
              byteLimit(own.byteLimit),
              width(w),
              SPF(own.targetParams.SPF),
              firstFAT(own.targetParams.firstFAT),
              secondFAT(own.targetParams.secondFAT),
              source(fs::VolumeReader{reader.openDevice(own.devicePath)}, own.byteLimit),
              cells(source, width, SPF, firstFAT, secondFAT) {}
        std::string devicePath;
        std::uint64_t byteLimit;
        fs::FatCellWidth width;
        std::uint32_t SPF;
        std::uint64_t firstFAT;
        std::uint64_t secondFAT;
        fs::DeviceFatSectorSource source;
        fs::FatCellReader cells;
    };
    storage::SectorReader& reader_;
    std::vector<std::unique_ptr<Reader>> readers_;
};

// `t`: a copy of the state's target taken under its lock. Without `cells`,
// a Deep Search's folder takes its file system's reader from `bySystem`
// when one is given.
void nameChildFoldersOf(storage::SectorReader& reader, BasicSearchState& state, const fs::ScanTarget& t, TreeItem item,
                        const fs::FolderListHooks& hooks, fs::FatCellReader* cells,
                        FatReadersBySystem* bySystem = nullptr) {
    if (!fs::listsFoldersFromDisk(t.fileSystem) || isRootItem(state, item)) return;
    auto& tree = state.records.tree;
    auto node = tree.folderNode(item);
    if (!node || node->named != 0 || node->self == results::kMiscellaneousSelf ||
        node->self == results::kSignatureFilesSelf || tree.childCount(item) == 0)
        return;
    tree.updateFolderNode(item, [](results::FolderNode& n) { n.named = 1; });

    const fs::ScanTarget own = deepFat(t) ? folderTarget(state, node->Cluster0Start) : t;
    fs::VolumeSetup setup;
    setup.byteLimit = own.byteLimit;
    const auto volume =
        fs::openVolume(own.fileSystem, fs::VolumeReader{reader.openDevice(own.devicePath)}, own.targetParams, setup);
    if (!volume) return;
    fs::SubfolderRequest request;
    const std::uint32_t self = node->self;
    request.folderCluster = self;
    // The folder's own chain may not run into another known folder, but the
    // folder itself is known: only other folders end it.
    request.knownFolder = [&state, self](std::uint32_t c) { return c != self && state.records.treeItems.contains(c); };
    request.hooks = hooks;
    request.cells = cells ? cells : bySystem && deepFat(t) ? bySystem->cellsOf(own) : nullptr;
    nameSubfoldersFromDirectory(*volume, request, tree, item, deepFat(t));
}

}  // namespace

void nameChildFolders(storage::SectorReader& reader, BasicSearchState& state, TreeItem item,
                      const fs::FolderListHooks& hooks, fs::FatCellReader* cells) {
    nameChildFoldersOf(reader, state, state.targetNow(), item, hooks, cells);
}

void nameGrandchildren(storage::SectorReader& reader, BasicSearchState& state, TreeItem item) {
    const fs::ScanTarget t = state.targetNow();
    for (TreeItem child : state.records.tree.children(item)) nameChildFoldersOf(reader, state, t, child, {}, nullptr);
}

void nameAllFolders(storage::SectorReader& reader, BasicSearchState& state) {
    const fs::ScanTarget t = state.targetNow();
    if (!fs::listsFoldersFromDisk(t.fileSystem)) return;
    if (deepFat(t)) {
        // Folders of several file systems: each is named through its own
        // file system's FAT.
        FatReadersBySystem bySystem(reader);
        for (const auto& node : state.records.tree.folderNodes())
            nameChildFoldersOf(reader, state, t, node.item, {}, nullptr, &bySystem);
        return;
    }
    // One FAT reader for every folder: naming them all reads each FAT block once.
    fs::DeviceFatSectorSource source(fs::VolumeReader{reader.openDevice(t.devicePath)}, t.byteLimit);
    fs::FatCellReader cells(source, fs::cellWidthFor(t.fileSystem), t.targetParams.SPF, t.targetParams.firstFAT,
                          t.targetParams.secondFAT);
    const auto nodes = state.records.tree.folderNodes();
    for (const auto& node : nodes) nameChildFoldersOf(reader, state, t, node.item, {}, &cells);
}

void listSubfolders(const BasicSearchState& state, TreeItem item, FolderContents& out,
                    const fs::FolderListHooks& hooks) {
    const auto& tree = state.records.tree;
    const FileSystemKind kind = state.targetNow().fileSystem;
    for (TreeItem child : tree.children(item)) {
        if (hooks.isCancelled()) {
            out.cancelled = true;
            return;
        }
        auto node = tree.folderNode(child);
        if (!node) continue;
        bool repeated = false;
        for (const auto& row : out.rows)
            if (row.isFolder() && row.entry.name == node->name && row.entry.self == node->self &&
                row.entry.parent == node->parent)
                repeated = true;
        if (repeated) continue;
        ++out.listedFolders;
        if (hooks.refreshStatus) hooks.refreshStatus(out.rows.size());
        FileRow row;
        row[results::col::Name] = tree.text(child);
        row[results::col::Type] = "FOLDER";
        // The program's own folder of lost folders has no time on the disk:
        // its Date and Time stay empty.
        if (node->self != results::kMiscellaneousSelf) {
            row.entry.modified = fs::timeFromFields(kind, node->date, node->time);
            fs::ListedTime listed = fs::listedTime(row.entry.modified);
            row[results::col::Date] = std::move(listed.date);
            row[results::col::Time] = std::move(listed.time);
        }
        row[5] = fmt::format("{}", node->self);
        row[6] = fmt::format("{}", node->parent);
        row.folderItem = child;
        row.deleted = node->deleted != 0;
        results::FileEntry& entry = row.entry;
        entry.name = row[results::col::Name];
        entry.folder = true;
        entry.deleted = row.deleted;
        entry.self = node->self;
        entry.parent = node->parent;
        out.rows.push_back(std::move(row));
    }
}

namespace {

// The file rows of folder `self` as volume `t` reads them.
// `deepIndex`: in a Deep Search of FAT, the index of the file system.
void listFilesOf(storage::SectorReader& reader, BasicSearchState& state, fs::ScanTarget t, std::uint64_t self,
                 const fs::FolderListHooks& hooks, FolderContents& out, std::optional<int> deepIndex = std::nullopt) {
    const auto volume =
        fs::openTargetVolume(fs::VolumeReader{reader.openDevice(t.devicePath)}, t, state.allocation.mapFor(reader, t));
    if (!volume) return;
    fs::FolderRequest request;
    request.hooks = hooks;
    if (volume->setup().allocation) {
        // The data a save would read for a deleted file, checked against
        // what the volume uses now.
        request.hooks.entryOverwritten = [&volume](const results::FileEntry& e) { return volume->entryOverwritten(e); };
    }
    if (fs::listsFoldersFromDisk(t.fileSystem)) {
        request.folderCluster = static_cast<std::uint32_t>(self);
        request.deepList = deepIndex.has_value();
        request.fileSystemIndex = deepIndex.value_or(0);
        request.volumeEndSector = t.partitionEnd > t.partitionStart ? t.partitionEnd : t.endSector;
        request.knownFolder = [&state](std::uint32_t c) { return state.records.treeItems.contains(c); };
        request.rootFolderByLowHalf = [&state](std::uint16_t low) -> std::optional<std::uint32_t> {
            const auto& tr = state.records.tree;
            const TreeItem root = tr.firstItem();
            for (TreeItem child : tr.children(root)) {
                auto n = tr.folderNode(child);
                if (n && n->self != results::kMiscellaneousSelf && (n->self & 0xFFFF) == low) return n->self;
            }
            return std::nullopt;
        };
        volume->listFolder(request, out.rows);
        return;
    }
    fs::PartitionParams working = state.workingNow();
    const std::uint32_t targetSpc = t.targetParams.SPC, workingSpc = working.SPC;
    request.targetParams = &t.targetParams;
    request.workingParams = &working;
    listEntryFolder(*volume, state.records.entries, self, request, out.rows);
    if (t.targetParams.SPC != targetSpc || working.SPC != workingSpc) {
        std::lock_guard lock(state.paramsLock);
        state.target.targetParams.SPC = t.targetParams.SPC;
        state.workingParams.SPC = working.SPC;
    }
}

}  // namespace

bool hiddenSystemEntry(const BasicSearchState& state, const results::FileEntry& entry, std::uint64_t folder) {
    if (state.showSystemFiles.load()) return false;
    const fs::Driver* driver = fs::driverFor(state.fileSystemNow());
    return driver && driver->isSystemEntry(entry, folder, state.targetNow().targetParams);
}

bool hiddenSystemFolder(const BasicSearchState& state, TreeItem item) {
    if (state.showSystemFiles.load()) return false;
    const auto& tree = state.records.tree;
    const TreeItem parent = tree.parent(item);
    const fs::Driver* driver = fs::driverFor(state.fileSystemNow());
    if (!driver || parent == results::kNoItem || !tree.folderNode(item)) return false;
    // A folder inside a hidden one is hidden with it.
    results::FileEntry entry;
    entry.name = tree.text(item);
    entry.folder = true;
    return driver->isSystemEntry(entry, folderSelf(state, parent), state.targetNow().targetParams) ||
           hiddenSystemFolder(state, parent);
}

FolderContents listFolderContents(storage::SectorReader& reader, BasicSearchState& state, TreeItem item,
                                  const fs::FolderListHooks& hooks) {
    FolderContents out;
    auto& tree = state.records.tree;
    if (!tree.contains(item)) return out;
    // A scan may still be running: its parameters are read as one copy, and
    // what the listing corrects goes back under the lock.
    fs::ScanTarget t = state.targetNow();
    const std::uint64_t self = folderSelf(state, item);

    // The folder's own name comes from its parent's directory: a folder
    // opened before its parent was listed (expanded by its arrow) is named
    // now rather than keep its placeholder.
    if (const TreeItem parent = tree.parent(item); parent != results::kNoItem)
        nameChildFoldersOf(reader, state, t, parent, hooks, nullptr);
    nameChildFoldersOf(reader, state, t, item, hooks, nullptr);
    listSubfolders(state, item, out, hooks);
    if (out.cancelled) return out;

    const std::size_t before = out.rows.size();
    const auto node = tree.folderNode(item);
    const fs::Driver* driver = fs::driverFor(t.fileSystem);
    // A folder below the root whose entry names the root's own number (a
    // FAT entry damaged to start at cluster 0) has no directory of its own:
    // reading one would list the root's files again under it.
    const bool namesTheRoot = !isRootItem(state, item) && fs::listsFoldersFromDisk(t.fileSystem) && driver &&
                              self == driver->rootSelf();
    if (namesTheRoot) {
        // Its files are none.
    } else if (node && node->self == results::kSignatureFilesSelf && !isRootItem(state, item)) {
        // Files found by their signatures: no directory lists them.
        for (results::FileRow& row : state.records.signatureFiles.rowsOf(item)) out.rows.push_back(std::move(row));
    } else if (deepFat(t) && !state.fileSystems.empty()) {
        // Deep Search: "Root" holds the root files of every file system,
        // any other folder the files of its own.
        std::vector<FatSystemRow> systems;
        if (isRootItem(state, item)) {
            systems = state.fileSystems.rows();
        } else if (auto node = tree.folderNode(item)) {
            auto row = state.fileSystems.withCluster0Start(node->Cluster0Start);
            if (!row) row = state.fileSystems.row(0);
            if (row) systems.push_back(*row);
        }
        for (const auto& system : systems) {
            if (hooks.isCancelled()) break;
            const fs::ScanTarget own = targetOfSystem(state, t, system);
            const std::size_t first = out.rows.size();
            listFilesOf(reader, state, own, self, hooks, out);
            for (std::size_t i = first; i < out.rows.size(); ++i)
                out.rows[i].entry.cluster0Start = system.Cluster0Start;
        }
    } else {
        listFilesOf(reader, state, t, self, hooks, out);
    }
    out.listedFiles = out.rows.size() - before;
    if (hooks.isCancelled()) out.cancelled = true;
    if (!state.showSystemFiles.load()) {
        // The file system's own files and folders are left out of the list
        // and its counts.
        std::uint64_t hiddenFolders = 0, hiddenFiles = 0;
        std::erase_if(out.rows, [&](const results::FileRow& row) {
            if (!hiddenSystemEntry(state, row.entry, self)) return false;
            ++(row.isFolder() ? hiddenFolders : hiddenFiles);
            return true;
        });
        out.listedFolders -= std::min(out.listedFolders, hiddenFolders);
        out.listedFiles -= std::min(out.listedFiles, hiddenFiles);
    }

    if (!isRootItem(state, item)) {
        const std::uint64_t files = out.listedFiles;
        tree.updateFolderNode(item, [files](results::FolderNode& n) {
            if (files > n.fileCount) n.fileCount = files;
        });
    }
    return out;
}

bool resultsEmpty(const BasicSearchState& state, std::uint64_t filesListedSinceScan) {
    if (filesListedSinceScan > 0) return false;
    const auto& tree = state.records.tree;
    if (tree.empty()) return true;
    const auto roots = tree.rootItems();
    if (roots.size() != 1 || tree.text(roots[0]) != results::kRootItemText) return false;
    const auto children = tree.children(roots[0]);
    if (children.empty()) return true;
    return children.size() == 1 && tree.text(children[0]) == results::kMiscellaneousName;
}

}  // namespace salvage::search
