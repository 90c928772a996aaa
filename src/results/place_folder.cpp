#include "results/place_folder.h"

#include <fmt/format.h>

#include "common/file_system_kind.h"
#include "fs/driver.h"

namespace salvage::results {

namespace {}  // namespace

TreeItem ensureRootItem(ResultsTree& tree) {
    // A top-level "Root" anywhere is taken, so that a tree whose first item
    // is something else does not get a new "Root" on every placement.
    TreeItem root = tree.findChild(kNoItem, kRootItemText);
    if (root != kNoItem) return root;
    root = tree.insertItem(kNoItem, kRootItemText, kRootImage);
    tree.setExpanded(root, true);
    return root;
}

TreeItem placeFolder(ResultsTree& tree, TreeItemTable& treeItems, const PlaceOptions& options, TreeItem parentItem,
                     const DirRecord& record) {
    // 1. The name.
    std::string name = record.Name.empty() ? fmt::format("DIR_{}", record.self) : record.Name;

    // 2. Parent 0 and 5 both mean the root; each family keeps its own. On FAT
    // 5 is also an ordinary cluster that small volumes keep folders in, so
    // only the program's own lost-folder record has its 5 turned into 0.
    std::uint64_t parent = record.parent;
    if (const fs::Driver* driver = fs::driverFor(options.fileSystem))
        parent = driver->placedParent(parent, record.self == kMiscellaneousSelf);

    // 3. Only the program's own "KVR_Miscellaneous", and only once.
    if (record.self == kMiscellaneousSelf) {
        const TreeItem existing = treeItems.find(kMiscellaneousSelf);
        if (existing != kNoItem && tree.contains(existing)) return existing;
    } else if (name == kMiscellaneousName) {
        return kNoItem;
    }

    // 4. Top-level folders go under "Root".
    if (parentItem == kNoItem || tree.empty() || !tree.contains(parentItem)) parentItem = ensureRootItem(tree);

    // 5. A folder is placed once (in Deep Search: once per file system).
    for (TreeItem item : treeItems.findAll(record.self)) {
        if (!options.deepSearch) return item;
        const auto node = tree.folderNode(item);
        if (node && node->Cluster0Start == record.Cluster0Start) return item;
    }

    // 6. Generated names must not repeat under one parent; real names may,
    // except in Deep Search, where folders of different file systems meet
    // under "Root" and each must stay reachable by its name.
    if ((options.deepSearch || name.starts_with("DIR")) && tree.findChild(parentItem, name) != kNoItem)
        name = fmt::format("{}_{}", name, record.self);

    // 7. Insert, record the item, attach the node.
    FolderNode node;
    node.name = name;
    node.self = static_cast<std::uint32_t>(record.self);
    node.parent = static_cast<std::uint32_t>(parent);
    node.date = record.date;
    node.time = record.time;
    node.deleted = record.Deleted ? 1 : 0;
    node.Cluster0Start = record.Cluster0Start;
    const TreeItem item = tree.insertFolder(parentItem, name, std::move(node));
    if (item == kNoItem) return kNoItem;
    treeItems.add(record.self, item);
    if (tree.itemCount() == 2) tree.setExpanded(tree.firstItem(), true);
    return item;
}

TreeItem placeFolder(ScanRecords& records, const PlaceOptions& options, TreeItem parentItem, const DirRecord& record) {
    std::lock_guard lock(records.placement);
    return placeFolder(records.tree, records.treeItems, options, parentItem, record);
}

}  // namespace salvage::results
