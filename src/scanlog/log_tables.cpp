#include "scanlog/log_tables.h"

namespace salvage::scanlog {

static_assert(results::FsRead_4_fat_0 == kStoredFileSystemColumns, "the unstored column is the last");

void writeFileSystemTable(ArchiveWriter& out, const std::vector<results::FileSystemRow>& rows) {
    out.writeQ64(rows.size());
    for (const auto& row : rows)
        for (std::size_t c = 0; c < kStoredFileSystemColumns; ++c) out.writeStr(row[c]);
}

bool readFileSystemTable(ArchiveReader& in, std::vector<results::FileSystemRow>& rows) {
    rows.clear();
    std::uint64_t count = 0;
    if (!in.readQ64(count)) return false;
    // The count is not trusted for an allocation: rows grow as they are read,
    // and a count beyond the data ends at the first text that is missing.
    for (std::uint64_t i = 0; i < count; ++i) {
        results::FileSystemRow row;
        for (std::size_t c = 0; c < kStoredFileSystemColumns; ++c)
            if (!in.readStr(row[c])) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

void writePartitionContextTable(ArchiveWriter& out, const std::vector<results::PartitionContextRow>& rows) {
    out.writeD32(static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows)
        for (const auto& cell : row) out.writeStr(cell);
}

bool readPartitionContextTable(ArchiveReader& in, std::vector<results::PartitionContextRow>& rows) {
    rows.clear();
    std::uint32_t count = 0;
    if (!in.readD32(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        results::PartitionContextRow row;
        for (auto& cell : row)
            if (!in.readStr(cell)) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace salvage::scanlog
