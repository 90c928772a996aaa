#pragma once
// The working tables of a Deep Search of FAT: boot sectors, directory
// clusters, orphan directory sectors and the file systems accepted. The
// sweep appends to them while periodic jobs walk them, so every single
// operation takes the table's lock; a walk reads the count once and
// tolerates rows appended behind it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/fat_system_row.h"

namespace salvage::search::deep {

// The file-system number of a directory row that belongs to none.
constexpr std::uint64_t kNoFileSystem = 4294967295;

// A directory cluster found by its "." and ".." entries, or an orphan
// directory sector (a sector that looks like the inside of a directory).
struct DirClusterRow {
    std::uint64_t Sector = 0;
    std::uint64_t selfCluster = 0;
    std::uint64_t parentCluster = 0;  // 0: a child of the root
    std::uint64_t fileSystem = 0;     // 0 until the analysis assigns one
    std::uint16_t date = 0;           // FAT date and time of the "." entry
    std::uint16_t time = 0;
    std::uint64_t firstRun = 0;
    std::uint64_t Cluster0Start = 0;  // of the assigned file system
    std::string Name;                 // from the root directory, when known
    bool deleted = false;             // the root directory's entry for it is deleted
    bool marked = false;              // turned into a folder; removed with the others
    bool orphan = false;              // a directory sector without "." and "..", merged in

    bool assigned() const { return fileSystem != 0; }
    bool operator==(const DirClusterRow&) const = default;
};

// What the NTFS sweep keeps of a copy of MFT record 0 ($MFT) or 1 ($MFTMirr).
struct MftSelfRecord {
    std::uint64_t sector = 0;        // where the record lies
    std::uint64_t recordNumber = 0;  // 0 or 1
    std::uint64_t firstCluster = 0;  // the first cluster of its data
    std::uint32_t recordSectors = 2;  // of 1024 bytes; 8 of 4096
    bool operator==(const MftSelfRecord&) const = default;
};

// What the NTFS sweep keeps of an entry of an index record ("INDX"): the
// name, numbers, size and time of a file or folder that a directory lists,
// and the sector of the index record it was read from.
struct IndexName {
    std::string name;
    std::uint64_t self = 0;    // the MFT record number it names (32 bits)
    std::uint64_t parent = 0;  // the directory's (32 bits)
    std::uint64_t size = 0;
    std::uint64_t modifiedTime = 0;
    std::uint64_t sector = 0;
    bool folder = false;
};

template <class Row>
class LockedRows {
public:
    LockedRows() = default;
    LockedRows(const LockedRows&) = delete;
    LockedRows& operator=(const LockedRows&) = delete;

    std::size_t append(Row row) {
        std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
        return rows_.size() - 1;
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
    // Changes one row in place; false when there is no such row.
    bool update(std::size_t index, const std::function<void(Row&)>& change) {
        std::lock_guard lock(mutex_);
        if (index >= rows_.size()) return false;
        change(rows_[index]);
        return true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        rows_.clear();
    }
    void assign(std::vector<Row> rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    // Several changes that must happen as one (a sort, removing marked rows).
    void withRows(const std::function<void(std::vector<Row>&)>& work) {
        std::lock_guard lock(mutex_);
        work(rows_);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
};

using BootSectorTable = LockedRows<FatSystemRow>;
using DirClusterTable = LockedRows<DirClusterRow>;

// The file systems the analysis accepted. Two Cluster0Start values less than
// 10 sectors apart are the same file system.
class FileSystemTable : public LockedRows<FatSystemRow> {
public:
    // The number (position + 1) of the first file system whose Cluster0Start
    // lies within 10 sectors of `cluster0Start`; nullopt when none does.
    std::optional<std::uint64_t> knownFileSystem(std::uint64_t cluster0Start) const;
    // The first row whose Cluster0Start is exactly `cluster0Start`.
    std::optional<FatSystemRow> withCluster0Start(std::uint64_t cluster0Start) const;
};

}  // namespace salvage::search::deep
