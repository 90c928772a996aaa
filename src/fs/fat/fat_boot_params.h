#pragma once
// The geometry of a FAT16 or FAT32 volume: from its boot sector, or estimated
// from two directory clusters a sweep finds ("Calculating Partition
// Parameters").

#include "common/bytes.h"
#include "fs/boot_params.h"

namespace salvage::fs {

bool computeFat16Params(ParamsJob& job);
bool computeFat32Params(ParamsJob& job);

// The FAT reading of an exFAT-named target whose boot sector is not exFAT's:
// the FAT values of the selection's original file system (FAT16 or FAT32).
void readFatValuesOfExfatTarget(ParamsJob& job, std::uint64_t bootSector, ByteSpan boot);

// True when the geometry was solved from the target's directory clusters;
// false when the device cannot be opened or the sweep was stopped before a
// solution.
bool estimateFatGeometry(ParamsJob& job);

}  // namespace salvage::fs
