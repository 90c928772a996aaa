#pragma once
// The TreeItemTable: which results-tree item holds the folder with a given
// self number (Self_Clu). One row per placed folder, in placement order; in
// Deep Search one self number may have a row per file system. Lookups are
// hashed; every operation takes the table's mutex.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "results/folder_node.h"

namespace salvage::results {

struct TreeItemRow {
    std::uint64_t Self_Clu = 0;
    results::TreeItem TreeItem = kNoItem;
    std::uint64_t File_Count = 0;  // present in every row; the searches leave it 0
};

class TreeItemTable {
public:
    void clear();
    void add(std::uint64_t self, TreeItem item);
    std::size_t size() const;

    // The item of the first row with that self number; kNoItem when none.
    TreeItem find(std::uint64_t self) const;
    // The items of every row with that self number, in row order.
    std::vector<TreeItem> findAll(std::uint64_t self) const;
    bool contains(std::uint64_t self) const { return find(self) != kNoItem; }
    std::vector<TreeItemRow> rows() const;

private:
    mutable std::mutex mutex_;
    std::vector<TreeItemRow> rows_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> bySelf_;
};

}  // namespace salvage::results
