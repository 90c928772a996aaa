#pragma once
// The RootNameTable: the folder entries of the root directory, listed before
// the sweep. A directory cluster found by the sweep takes its name from the
// last row with its Self and consumes that row; what is left afterwards goes
// under "KVR_Miscellaneous". Lookups by Self are hashed; every operation
// takes the table's mutex.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/records.h"

namespace salvage::results {

class RootNameTable {
public:
    void clear();
    void add(RootEntryRecord record);
    std::size_t size() const;  // rows not consumed
    bool empty() const { return size() == 0; }

    // The last row whose Self equals `self`, deleted from the table.
    std::optional<RootEntryRecord> takeLast(std::uint32_t self);
    // The same among the rows of one Deep Search file system (and rows that
    // name none).
    std::optional<RootEntryRecord> takeLast(std::uint32_t self, std::uint64_t cluster0Start);
    // The last row whose Self equals `self`, left in place.
    std::optional<RootEntryRecord> findLast(std::uint32_t self) const;
    // Rows not consumed, in insertion order.
    std::vector<RootEntryRecord> rows() const;
    // rows(), and the table is emptied.
    std::vector<RootEntryRecord> takeAll();

private:
    struct Slot {
        RootEntryRecord record;
        bool live = true;
    };
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::size_t live_ = 0;
    // Self -> rows in insertion order; consumed rows are popped from the back.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> bySelf_;
};

}  // namespace salvage::results
