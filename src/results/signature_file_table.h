#pragma once
// The files a Deep Search found by their signatures in the clusters nothing
// else claims: the file rows of the folders it made for them, by tree item.
// Those folders have no directory on the disk; listing one lists these rows.

#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/file_row.h"
#include "results/folder_node.h"

namespace salvage::results {

class SignatureFileTable {
public:
    void clear() {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    void add(TreeItem folder, FileRow row) {
        std::lock_guard lock(mutex_);
        rows_[folder].push_back(std::move(row));
    }
    std::vector<FileRow> rowsOf(TreeItem folder) const {
        std::lock_guard lock(mutex_);
        const auto it = rows_.find(folder);
        return it == rows_.end() ? std::vector<FileRow>{} : it->second;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return rows_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<TreeItem, std::vector<FileRow>> rows_;
};

}  // namespace salvage::results
