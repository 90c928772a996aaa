#pragma once
// The EntryVector: every exFAT and NTFS file a scan found, in discovery
// order until sortEntryVector orders it by parent. Listing a folder then
// finds its files by binary search. Every operation takes the mutex.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "common/records.h"

namespace salvage::results {

class EntryVector {
public:
    void clear();
    void add(EntryRecord record);
    // Moves `records` in, in their order, under one lock; `records` is left empty.
    void addAll(std::vector<EntryRecord>& records);
    // Room for `count` more records, so that a scan's records are not copied
    // again and again as the vector grows.
    void reserve(std::size_t count);
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    std::optional<EntryRecord> at(std::size_t index) const;
    std::vector<EntryRecord> records() const;
    // The records' parent numbers in vector order, a run of equal ones once.
    std::vector<std::uint64_t> parents() const;

    // Orders the records by parent (unsigned 64-bit), keeping discovery
    // order among equal parents.
    void sortEntryVector();
    bool sorted() const;

    // The records whose parent equals `parent`, in vector order. Binary
    // search once sorted, a full scan before.
    std::vector<EntryRecord> recordsOfParent(std::uint64_t parent) const;
    // Visits those records with their index under the mutex; `visit`
    // returns false to stop. It must not call back into the vector.
    using Visitor = std::function<bool(std::size_t index, const EntryRecord&)>;
    void forEachOfParent(std::uint64_t parent, const Visitor& visit) const;
    // Changes one record in place (a listing that read its name and size).
    bool update(std::size_t index, const std::function<void(EntryRecord&)>& change);
    // Removes the records `drop` is true for, keeping the others' order;
    // returns how many went.
    std::size_t removeIf(const std::function<bool(const EntryRecord&)>& drop);
    // Gives every record the parent `newParent` maps its parent to; the
    // order stays until the next sort.
    void changeParents(const std::function<std::uint64_t(std::uint64_t)>& newParent);

private:
    mutable std::mutex mutex_;
    std::vector<EntryRecord> records_;
    bool sorted_ = true;  // an empty vector is sorted
};

}  // namespace salvage::results
