#include "fs/params_checks.h"

namespace salvage::fs {

namespace {
bool powerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// 65,535 entries of 32 bytes.
constexpr std::uint32_t kMaxRootUnits = 4096;
// Index records of up to 64 KiB.
constexpr std::uint32_t kMaxIndexUnits = 128;
}  // namespace

bool usableClusterSectors(FileSystemKind kind, std::uint32_t spc) {
    if (spc == 0) return true;
    if (!powerOfTwo(spc)) return false;
    switch (kind) {
        case FileSystemKind::Fat16:
        case FileSystemKind::Fat32:
            return spc <= 128 * 8;
        case FileSystemKind::Exfat:
            return spc <= 65536;
        case FileSystemKind::Ntfs:
            return spc <= 4096;
        case FileSystemKind::Unknown:
            return spc <= 65536;
    }
    return false;
}

bool usableParams(FileSystemKind kind, const PartitionParams& p) {
    if (!usableClusterSectors(kind, p.SPC)) return false;
    if (p.RootSectors > kMaxRootUnits) return false;
    if (p.mftSize != 0 && p.mftSize != 2) return false;
    return p.indxSize <= kMaxIndexUnits;
}

}  // namespace salvage::fs
