#pragma once
// The FolderTable: every directory a scan found, as a DirRecord, in discovery
// order. Rows are addressed by index; a deleted row leaves a hole (row()
// answers nullopt) so that the indices of the other rows stay valid while a
// placement step walks the table. Indices change only with insertFront,
// removePlaced, sortFolderTable, compact and clear.
// Lookups by self and by parent are hashed. Every operation takes the
// table's mutex.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/records.h"

namespace salvage::results {

class FolderTable {
public:
    void clear();

    // Appends a row; returns its index.
    std::size_t append(DirRecord record);
    // Inserts a row before every other row (the Deep Search "KVR_Miscellaneous").
    void insertFront(DirRecord record);

    // Rows ever appended and not compacted away, holes included.
    std::size_t size() const;
    // Rows that are not deleted.
    std::size_t liveCount() const;
    bool empty() const { return liveCount() == 0; }

    std::optional<DirRecord> row(std::size_t index) const;
    // Live rows in table order.
    std::vector<DirRecord> rows() const;

    bool setPlaced(std::size_t index, bool placed = true);
    bool setName(std::size_t index, const std::string& name);
    bool update(std::size_t index, const DirRecord& record);
    bool erase(std::size_t index);

    // Live rows whose self / parent equals the key, in table order.
    std::vector<std::size_t> rowsWithSelf(std::uint64_t self) const;
    std::vector<std::size_t> rowsWithParent(std::uint64_t parent) const;
    // Live rows whose parent equals the key and that are not placed.
    std::vector<std::size_t> openRowsWithParent(std::uint64_t parent) const;

    // Deletes every placed row and closes the holes.
    void removePlaced();
    // Orders the rows by parent as unsigned 32-bit numbers, keeping the
    // order of equal parents, and closes the holes.
    void sortFolderTable();
    // Closes the holes left by erase().
    void compact();

private:
    struct Slot {
        DirRecord record;
        bool live = true;
    };
    // Key -> rows in index order. Deleting a row leaves its entries; lookups
    // skip rows that are gone or no longer carry the key.
    using Index = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;
    void rebuildIndexLocked();
    void indexLocked(std::size_t index);
    std::vector<std::size_t> lookupLocked(const Index& map, std::uint64_t key, bool bySelf, bool openOnly) const;

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::size_t live_ = 0;
    Index bySelf_;
    Index byParent_;
};

// Appends a record to the table; an empty Name becomes "DIR_" + self.
std::size_t addDirRecord(FolderTable& table, DirRecord record);

}  // namespace salvage::results
