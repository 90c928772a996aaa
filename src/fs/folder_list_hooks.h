#pragma once
// What a folder listing asks of the screen that shows it: a status-line
// refresh before every 50th row, whether the listing was cancelled, and
// whether a deleted file's clusters have been taken by newer data.

#include <cstddef>
#include <functional>

#include "common/file_entry.h"

namespace salvage::fs {

struct FolderListHooks {
    std::function<void(std::size_t rowNumber)> refreshStatus;
    std::function<bool()> cancelled;
    // Asked for deleted files; unset: none is marked.
    std::function<bool(const results::FileEntry&)> entryOverwritten;

    bool isCancelled() const { return cancelled && cancelled(); }
};

}  // namespace salvage::fs
