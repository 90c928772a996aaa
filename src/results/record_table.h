#pragma once
// A table of typed records kept in insertion order, shared between a worker
// that appends and a screen that reads. Every operation takes the table's
// mutex; readers get copies.

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace salvage::results {

template <typename Record>
class RecordTable {
public:
    RecordTable() = default;
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    // Appends a record; returns its index.
    std::size_t append(Record record) {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
        return records_.size() - 1;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    bool empty() const { return size() == 0; }
    std::optional<Record> row(std::size_t index) const {
        std::lock_guard lock(mutex_);
        if (index >= records_.size()) return std::nullopt;
        return records_[index];
    }
    std::vector<Record> rows() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

}  // namespace salvage::results
