#pragma once
// The record attached to every folder item of the results tree. The tree keeps
// its nodes in creation order; the file list, the save engine and the scanning
// log walk them in that order.

#include <cstdint>
#include <string>

namespace salvage::results {

// Handle of a results-tree item; 0 is no item. Handles are never reused
// within one tree, also not after the tree is cleared.
using TreeItem = std::uint64_t;
constexpr TreeItem kNoItem = 0;

struct FolderNode {
    std::string name;          // display name; updated when a better name is learnt
    TreeItem item = kNoItem;   // its results-tree item
    std::uint32_t self = 0;    // low half of the self number
    std::uint32_t parent = 0;  // low half of the parent number
    std::uint64_t date = 0;    // the folder's time as fs/time_fields.h describes it
    std::uint64_t time = 0;
    std::uint32_t named = 0;  // 1 once its child folders were named from its own directory
    std::uint32_t deleted = 0;
    std::uint64_t Cluster0Start = 0;  // of the folder's file system; 0 in Basic Search
    std::uint64_t fileCount = 0;      // largest number of files counted when listed

    bool operator==(const FolderNode&) const = default;
};

}  // namespace salvage::results
