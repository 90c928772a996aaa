#pragma once
// The NTFS file list of one folder of a scan's EntryVector: the records of
// the folder are listed by the NTFS reader, and what it read from their MFT
// records (names, sizes, times) is kept in the vector.

#include <cstdint>
#include <vector>

#include "common/file_row.h"
#include "common/partition_params.h"
#include "fs/folder_list_hooks.h"
#include "fs/volume_reader.h"
#include "results/entry_vector.h"

namespace salvage::search {

void listNtfsFolder(const fs::VolumeReader& volume, results::EntryVector& entries, std::uint64_t self,
                    fs::ScanTarget& target, fs::PartitionParams* workingParams, std::vector<results::FileRow>& rows,
                    const fs::FolderListHooks& hooks = {});

}  // namespace salvage::search
