#pragma once
// What became of a file or folder entry on the disk: still in use, deleted,
// or deleted with some of its clusters taken by newer data since.

#include <string_view>

namespace salvage::results {

enum class EntryState { Live, Deleted, Overwritten };

// Overwritten is said of deleted entries only; a live entry's clusters are
// its own.
constexpr EntryState entryStateOf(bool deleted, bool overwritten) {
    if (!deleted) return EntryState::Live;
    return overwritten ? EntryState::Overwritten : EntryState::Deleted;
}

constexpr bool isDeleted(EntryState state) { return state != EntryState::Live; }

}  // namespace salvage::results
