#pragma once
// Whether a FAT volume's root directory, read with the geometry a Deep
// Search took for it, holds names: the test that says the geometry fits.

#include "common/partition_params.h"
#include "fs/volume_reader.h"

namespace salvage::fs {

// 2 when the root directory of `target` holds at least two named entries,
// else 0.
int checkRootDirectory(const VolumeReader& device, const ScanTarget& target);

}  // namespace salvage::fs
