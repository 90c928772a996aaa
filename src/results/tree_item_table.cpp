/*
 * Maps self numbers to tree items through a row vector and a hash of row indexes. Rows are
 * appended and never removed singly, so a stored index stays valid until clear empties both
 * containers together.
 */
#include "results/tree_item_table.h"

namespace salvage::results {

void TreeItemTable::clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    bySelf_.clear();
}

void TreeItemTable::add(std::uint64_t self, TreeItem item) {
    std::lock_guard lock(mutex_);
    bySelf_[self].push_back(rows_.size());
    rows_.push_back({self, item, 0});
}

std::size_t TreeItemTable::size() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

TreeItem TreeItemTable::find(std::uint64_t self) const {
    std::lock_guard lock(mutex_);
    auto it = bySelf_.find(self);
    if (it == bySelf_.end() || it->second.empty()) return kNoItem;
    // The front index is the oldest row, so adding the same self number again does not change this
    // answer; findAll returns the later items too.
    return rows_[it->second.front()].TreeItem;
}

std::vector<TreeItem> TreeItemTable::findAll(std::uint64_t self) const {
    std::lock_guard lock(mutex_);
    std::vector<TreeItem> out;
    auto it = bySelf_.find(self);
    if (it == bySelf_.end()) return out;
    for (std::size_t index : it->second) out.push_back(rows_[index].TreeItem);
    return out;
}

std::vector<TreeItemRow> TreeItemTable::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

}  // namespace salvage::results
