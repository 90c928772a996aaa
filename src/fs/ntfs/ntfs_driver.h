#pragma once
// The driver of NTFS.

#include "fs/driver.h"

namespace salvage::fs::ntfs {

const Driver& ntfsDriver();

}  // namespace salvage::fs::ntfs
