#pragma once
// Hangs one directory record into the results tree.

#include <string>

#include "common/file_system_kind.h"
#include "common/records.h"
#include "results/scan_records.h"

namespace salvage::results {

inline constexpr const char* kRootItemText = "Root";

struct PlaceOptions {
    FileSystemKind fileSystem = FileSystemKind::Unknown;  // of the target
    bool deepSearch = false;  // a self number is the same folder only within one Cluster0Start
};

// Places `record` as the last child of `parentItem` (kNoItem or an item not
// in the tree: under "Root", which is created when missing) and returns its
// item. Returns the existing item when the folder was placed before, and
// kNoItem for a disk folder that calls itself "KVR_Miscellaneous".
TreeItem placeFolder(ResultsTree& tree, TreeItemTable& treeItems, const PlaceOptions& options, TreeItem parentItem,
                     const DirRecord& record);

// The same under the records' placement mutex.
TreeItem placeFolder(ScanRecords& records, const PlaceOptions& options, TreeItem parentItem, const DirRecord& record);

// The "Root" item at the top of the tree, created (and expanded) when missing.
TreeItem ensureRootItem(ResultsTree& tree);

}  // namespace salvage::results
