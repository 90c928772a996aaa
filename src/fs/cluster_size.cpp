#include "fs/cluster_size.h"

#include "fs/boot_sector_fields.h"

namespace salvage::fs {

namespace {

constexpr std::uint64_t kMaxClusterBytes = 32u << 20;

bool powerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

std::uint32_t checked(std::uint64_t bytes) {
    return powerOfTwo(bytes) && bytes >= 512 && bytes <= kMaxClusterBytes ? static_cast<std::uint32_t>(bytes) : 0;
}

}  // namespace

std::uint32_t bootSectorClusterBytes(ByteSpan sector) {
    // The boot signature at 510.
    if (sector.size() < 512 || sector[510] != 0x55 || sector[511] != 0xAA) return 0;
    if (hasExfatName(sector)) {
        const ExfatBootFields f = readExfatBootFields(sector);
        if (f.bytesPerSectorShift < 9 || f.bytesPerSectorShift > 12 || f.sectorsPerClusterShift > 16) return 0;
        return checked(std::uint64_t{1} << (f.bytesPerSectorShift + f.sectorsPerClusterShift));
    }
    const FatBootFields fat = readFatBootFields(sector);
    if (bytesEqual(sector, 3, "NTFS    ")) {
        const std::uint32_t spc = ntfsClusterSectors(readNtfsBootFields(sector).clusterCode);
        return checked(std::uint64_t{spc} * fat.bytesPerSector);
    }
    if (hasFat32Label(sector) || hasFat16Label(sector))
        return checked(std::uint64_t{fat.sectorsPerCluster} * fat.bytesPerSector);
    return 0;
}

}  // namespace salvage::fs
