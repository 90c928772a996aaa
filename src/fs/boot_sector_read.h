#pragma once
// Reading boot sectors and the sectors beside them for the computations of
// partition parameters (boot_params.h); each file system's driver uses these.

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "fs/boot_params.h"

namespace salvage::fs {

using Sector = std::array<std::uint8_t, kSectorSize>;

// One sector; the buffer is cleared first so a short read at the end of the
// device never leaves the previous sector's bytes behind.
bool readOne(ParamsJob& job, std::uint64_t sector, Sector& out);

// One sector that ends with the boot signature.
bool readBoot(ParamsJob& job, std::uint64_t sector, Sector& out);

// The boot sector of a FAT32 or exFAT volume at `first`, else its FAT32
// backup 6 sectors in: 6 units on 512-byte sectors, 48 on 4096-byte ones.
bool readBootOrBackup(ParamsJob& job, std::uint64_t first, Sector& out);

// Where the boot sector of a FAT32 or exFAT target is looked for: a
// selection read as exFAT, or named exFAT before it was relabelled, is
// looked at from its partition's start.
std::uint64_t bootSearchStart(const ScanTarget& target, bool exfatNamed);

}  // namespace salvage::fs
