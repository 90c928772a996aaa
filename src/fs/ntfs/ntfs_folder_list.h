#pragma once
// The file list of an NTFS folder. The Basic scan records files without
// names or sizes; the listing reads each such file's MFT record, stores the
// name, size and modification time back into its EntryRecord (so a folder opened
// again is read only for records whose size is still 0), and shows the
// times through formatFileTime.

#include <cstdint>
#include <span>
#include <vector>

#include "common/file_row.h"
#include "common/partition_params.h"
#include "common/records.h"
#include "fs/folder_list_hooks.h"
#include "fs/volume_reader.h"

namespace salvage::fs::ntfs {

// Lists `records` (those of one folder) into `rows`, updating them in place.
// Records at a sector whose byte position passes `target.byteLimit` (0: no
// limit), unreadable records and records without a name are not listed.
// Reading the record of "$MFTMirr" corrects SPC of target.targetParams and of
// `workingParams` (when given) from the mirror's size.
void listNtfsFolder(const VolumeReader& volume, std::span<results::EntryRecord> records, ScanTarget& target,
                    PartitionParams* workingParams, std::vector<results::FileRow>& rows,
                    const FolderListHooks& hooks = {});

}  // namespace salvage::fs::ntfs
