#pragma once
// What a folder listing asks of the screen that shows it: a status-line
// refresh before every 50th row, and whether the listing was cancelled.

#include <cstddef>
#include <functional>

namespace salvage::fs {

struct FolderListHooks {
    std::function<void(std::size_t rowNumber)> refreshStatus;
    std::function<bool()> cancelled;

    bool isCancelled() const { return cancelled && cancelled(); }
};

}  // namespace salvage::fs
