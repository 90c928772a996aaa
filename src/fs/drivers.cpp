#include <array>

#include "fs/driver.h"
#include "fs/exfat/exfat_driver.h"
#include "fs/fat/fat_driver.h"
#include "fs/ntfs/ntfs_driver.h"

namespace salvage::fs {

namespace {

// One line per file system, in the order a boot sector is tested: the FAT32
// label before the FAT16 one, NTFS before exFAT.
const std::array<const Driver*, 4> kDrivers{
    &fat32Driver(),
    &fat16Driver(),
    &ntfs::ntfsDriver(),
    &exfat::exfatDriver(),
};

}  // namespace

std::span<const Driver* const> drivers() { return kDrivers; }

std::uint32_t Driver::bytesPerSectorField(ByteSpan bootSector) const {
    return bootSector.size() >= 13 ? le16(bootSector.data(), 11) : 0;
}

const Driver* driverFor(FileSystemKind kind) {
    for (const Driver* d : kDrivers)
        if (d->kind() == kind) return d;
    return nullptr;
}

const Driver* driverNamed(std::string_view name) { return driverFor(fileSystemKind(name)); }

const Driver* probeDriver(ByteSpan bootSector) {
    for (const Driver* d : kDrivers)
        if (d->probe(bootSector)) return d;
    return nullptr;
}

bool listsFoldersFromDisk(FileSystemKind kind) {
    const Driver* d = driverFor(kind);
    return d && d->listsFoldersFromDisk();
}

}  // namespace salvage::fs
