#include "fs/boot_sector_fields.h"

#include "common/bytes.h"

namespace salvage::fs {

namespace {
// Every caller hands a whole sector; a short span reads as zeros.
std::uint32_t get8(ByteSpan s, std::size_t off) { return read8(s, off).value_or(0); }
std::uint32_t get16(ByteSpan s, std::size_t off) { return read16(s, off).value_or(0); }
std::uint32_t get32(ByteSpan s, std::size_t off) { return read32(s, off).value_or(0); }
}  // namespace

FatBootFields readFatBootFields(ByteSpan sector) {
    FatBootFields f;
    f.bytesPerSector = get16(sector, 11);
    f.sectorsPerCluster = get8(sector, 13);
    f.reservedSectors = get16(sector, 14);
    f.rootEntryCount = get16(sector, 17);
    f.sectorsPerFat16 = get16(sector, 22);
    f.sectorsPerFat32 = get32(sector, 36);
    f.rootCluster = get32(sector, 44);
    f.exfatClusterShift = static_cast<std::uint8_t>(get8(sector, 109));
    return f;
}

std::uint32_t unitsPerSector(std::uint32_t bytesPerSector) {
    switch (bytesPerSector) {
        case 1024:
            return 2;
        case 2048:
            return 4;
        case 4096:
            return 8;
        default:
            return 1;
    }
}

FatBootFields inUnits(FatBootFields f) {
    const std::uint32_t k = unitsPerSector(f.bytesPerSector);
    f.sectorsPerCluster *= k;
    f.reservedSectors *= k;
    f.sectorsPerFat16 *= k;
    f.sectorsPerFat32 *= k;
    return f;
}

bool hasFat32Label(ByteSpan sector) { return bytesEqual(sector, 82, "FAT32"); }
bool hasFat16Label(ByteSpan sector) { return bytesEqual(sector, 54, "FAT16"); }
bool hasExfatName(ByteSpan sector) { return bytesEqual(sector, 3, "EXFAT"); }

ExfatBootFields readExfatBootFields(ByteSpan sector) {
    ExfatBootFields f;
    f.partitionOffset = read64(sector, 64).value_or(0);
    f.fatOffset = get32(sector, 80);
    f.fatLength = get32(sector, 84);
    f.clusterHeapOffset = get32(sector, 88);
    f.rootCluster = get32(sector, 96);
    f.reservedWord = static_cast<std::uint16_t>(get16(sector, 14));
    f.bytesPerSectorShift = static_cast<std::uint8_t>(get8(sector, 108));
    f.sectorsPerClusterShift = static_cast<std::uint8_t>(get8(sector, 109));
    return f;
}

NtfsBootFields readNtfsBootFields(ByteSpan sector) {
    NtfsBootFields f;
    f.bytesPerSector = static_cast<std::uint16_t>(get16(sector, 11));
    f.clusterCode = static_cast<std::uint8_t>(get8(sector, 13));
    f.mftCluster = get32(sector, 48);
    f.mftMirrCluster = get32(sector, 56);
    f.recordCode = static_cast<std::uint8_t>(get8(sector, 64));
    f.indexCode = static_cast<std::uint8_t>(get8(sector, 68));
    return f;
}

std::uint32_t ntfsClusterSectors(std::uint8_t code) {
    // Up to 0x80 the byte is the count itself; above, it is a negative
    // power of two (0xF4: 2^12 sectors).
    if (code <= 0x80) return code;
    const unsigned shift = 256u - code;
    return shift < 32 ? 1u << shift : 0u;
}

std::uint32_t sectorUnitsOf(std::uint16_t bytesPerSector) {
    return bytesPerSector == 1024 || bytesPerSector == 2048 || bytesPerSector == 4096 ? bytesPerSector / 512u : 1u;
}

bool validNtfsClusterSectors(std::uint32_t sectors) {
    // Clusters of 512 bytes to 2 MiB.
    return sectors != 0 && sectors <= 4096 && (sectors & (sectors - 1)) == 0;
}

namespace {
// Sizes of MFT and index records: a positive byte counts clusters, a
// negative one is a power of two in bytes (0xF6: 2^10 = 1024 bytes).
std::uint64_t ntfsRecordSectorsOf(std::uint8_t code, std::uint32_t spc) {
    const auto value = static_cast<std::int8_t>(code);
    if (value >= 0) return static_cast<std::uint64_t>(value) * spc;
    const unsigned shift = static_cast<unsigned>(-value);
    if (shift < 9 || shift > 31) return 0;  // less than a sector, or absurd
    return (1ull << shift) / kSectorSize;
}
}  // namespace

std::uint64_t ntfsRecordSectors(std::uint8_t code, std::uint32_t spc) { return ntfsRecordSectorsOf(code, spc); }

bool validNtfsRecordSectors(std::uint64_t sectors) { return sectors == 2 || sectors == 8; }

std::uint64_t ntfsIndexSectors(std::uint8_t code, std::uint32_t spc) { return ntfsRecordSectorsOf(code, spc); }

}  // namespace salvage::fs
