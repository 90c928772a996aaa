#pragma once
// The parameters of one FAT file system that Deep Search found: what the
// listing, the naming of folders and the saving read its clusters with.

#include <cstdint>
#include <optional>

#include "common/fat_system_row.h"
#include "common/partition_params.h"
#include "fs/fat/fat_geometry.h"

namespace salvage::fs {

// The geometry of `row`; cells it does not know come from `working` (the
// parameters computed for the selection before the sweep). A FAT16 without
// a root size gets the usual 32 sectors; a root start of 0 becomes cluster
// 2 (FAT32) or the sectors just before the data area (FAT16).
FatGeometry fileSystemGeometry(const FatSystemRow& row, const FatGeometry& working);
// The same as the partition record a scan target carries.
PartitionParams fileSystemParams(const FatSystemRow& row, const PartitionParams& working);

// The scan target reading file system `row`: its kind, parameters and
// extent (the scan's own range when the row does not know its end).
ScanTarget fileSystemTarget(const ScanTarget& scan, const FatSystemRow& row,
                                const PartitionParams& working);

}  // namespace salvage::fs
