#pragma once
// The geometry of an exFAT volume from its boot sector.

#include "fs/boot_params.h"

namespace salvage::fs::exfat {

// Also copies the values into target.targetParams. A boot sector that is not
// exFAT's is read the FAT way of the selection's original file system, and
// the computation fails.
bool computeExfatParams(ParamsJob& job);

}  // namespace salvage::fs::exfat
