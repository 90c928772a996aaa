#pragma once
// The geometry of an NTFS volume from its boot sector or the copy at the end
// of its range.

#include "fs/boot_params.h"

namespace salvage::fs::ntfs {

bool computeNtfsParams(ParamsJob& job);

}  // namespace salvage::fs::ntfs
