#pragma once
// One folder of a volume listed by its number without a whole Basic Search
// tree: the volume's own scan collects its file records, and those whose
// parent is the folder are listed as the file list shows them. For volumes
// whose folders are file records (exFAT, NTFS).

#include <cstdint>
#include <vector>

#include "common/file_row.h"
#include "fs/volume.h"

namespace salvage::search {

// The file rows of the folder numbered `self` (5: the root); empty when the
// target's file system keeps its folders in directories of its own (FAT),
// which are listed from the disk by cluster instead.
std::vector<results::FileRow> listFolderByNumber(const fs::VolumeReader& device, fs::ScanTarget target,
                                                 std::uint64_t self);

}  // namespace salvage::search
