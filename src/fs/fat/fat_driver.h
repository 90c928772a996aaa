#pragma once
// The drivers of FAT16 and FAT32.

#include "fs/driver.h"

namespace salvage::fs {

const Driver& fat16Driver();
const Driver& fat32Driver();

}  // namespace salvage::fs
