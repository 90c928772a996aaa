#pragma once
// The driver of exFAT.

#include "fs/driver.h"

namespace salvage::fs::exfat {

const Driver& exfatDriver();

}  // namespace salvage::fs::exfat
