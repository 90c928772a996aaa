#include "fs/params_checks.h"

#include "fs/driver.h"

namespace salvage::fs {

namespace {
bool powerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// 65,535 entries of 32 bytes.
constexpr std::uint32_t kMaxRootUnits = 4096;
// The largest cluster of any file system the readers know: 32 MiB.
constexpr std::uint32_t kMaxAnyClusterSectors = 65536;
// Index records of up to 64 KiB.
constexpr std::uint32_t kMaxIndexUnits = 128;
}  // namespace

bool usableClusterSectors(FileSystemKind kind, std::uint32_t spc) {
    if (spc == 0) return true;
    if (!powerOfTwo(spc)) return false;
    const Driver* driver = driverFor(kind);
    return spc <= (driver ? driver->maxClusterSectors() : kMaxAnyClusterSectors);
}

bool usableParams(FileSystemKind kind, const PartitionParams& p) {
    if (!usableClusterSectors(kind, p.SPC)) return false;
    if (p.RootSectors > kMaxRootUnits) return false;
    if (p.mftSize != 0 && p.mftSize != 2 && p.mftSize != 8) return false;
    return p.indxSize <= kMaxIndexUnits;
}

}  // namespace salvage::fs
