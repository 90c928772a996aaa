#pragma once
// A record table whose cells are texts (numbers as decimal text), kept in
// insertion order. The Deep Search working tables that travel with a
// scanning log are of this kind. Every operation takes the table's mutex.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace salvage::results {

template <std::size_t ColumnCount>
class TextTable {
public:
    static constexpr std::size_t kColumnCount = ColumnCount;
    using Row = std::array<std::string, ColumnCount>;

    TextTable() = default;
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    void clear() {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    // Appends a row; returns its index.
    std::size_t append(Row row) {
        std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
        return rows_.size() - 1;
    }
    // Replaces every row at once (a loaded scanning log).
    void assign(std::vector<Row> rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return rows_.size();
    }
    bool empty() const { return size() == 0; }
    std::optional<Row> row(std::size_t index) const {
        std::lock_guard lock(mutex_);
        if (index >= rows_.size()) return std::nullopt;
        return rows_[index];
    }
    std::vector<Row> rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::string cell(std::size_t index, std::size_t column) const {
        std::lock_guard lock(mutex_);
        if (index >= rows_.size() || column >= ColumnCount) return {};
        return rows_[index][column];
    }
    bool setCell(std::size_t index, std::size_t column, std::string text) {
        std::lock_guard lock(mutex_);
        if (index >= rows_.size() || column >= ColumnCount) return false;
        rows_[index][column] = std::move(text);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
};

}  // namespace salvage::results
