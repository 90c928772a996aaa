#pragma once
// The Deep Search tables of a scanning log: FileSystemTable (a 64-bit row
// count, then twelve texts per row; "Read_4_fat_0" is not stored) and
// PartitionContextTable (a 32-bit row count, then six texts per row). The
// records are typed; numbers are written as decimal texts and read back from
// them, a text that is no number reading as 0.

#include <vector>

#include "common/fat_system_row.h"
#include "results/partition_context_table.h"
#include "scanlog/archive_reader.h"
#include "scanlog/archive_writer.h"

namespace salvage::scanlog {

// Texts stored per FileSystemTable row: every column but "Read_4_fat_0".
inline constexpr std::size_t kStoredFileSystemColumns = 12;

void writeFileSystemTable(ArchiveWriter& out, const std::vector<FatSystemRow>& rows);
// Rows read back have fatSearched false. False when the data ends early.
bool readFileSystemTable(ArchiveReader& in, std::vector<FatSystemRow>& rows);

void writePartitionContextTable(ArchiveWriter& out, const std::vector<results::PartitionContextRow>& rows);
bool readPartitionContextTable(ArchiveReader& in, std::vector<results::PartitionContextRow>& rows);

}  // namespace salvage::scanlog
