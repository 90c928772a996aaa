#include "fs/boot_sector_fields.h"

namespace salvage::fs {

namespace {
// Every caller hands a whole sector; a short span reads as zeros.
std::uint32_t get8(ByteSpan s, std::size_t off) { return read8(s, off).value_or(0); }
std::uint32_t get16(ByteSpan s, std::size_t off) { return read16(s, off).value_or(0); }
std::uint32_t get32(ByteSpan s, std::size_t off) { return read32(s, off).value_or(0); }
}  // namespace

FatBootFields readFatBootFields(ByteSpan sector) {
    FatBootFields f;
    f.sectorsPerCluster = get8(sector, 13);
    f.reservedSectors = get16(sector, 14);
    f.rootEntryCount = get16(sector, 17);
    f.sectorsPerFat16 = get16(sector, 22);
    f.sectorsPerFat32 = get32(sector, 36);
    f.rootCluster = get32(sector, 44);
    f.exfatClusterShift = static_cast<std::uint8_t>(get8(sector, 109));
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
    f.clusterCode = static_cast<std::uint8_t>(get8(sector, 13));
    f.mftCluster = get32(sector, 48);
    f.mftMirrCluster = get32(sector, 56);
    f.recordCode = static_cast<std::uint8_t>(get8(sector, 64));
    f.indexCode = static_cast<std::uint8_t>(get8(sector, 68));
    return f;
}

std::uint32_t ntfsClusterSectors(std::uint8_t code) { return code == 0xF4 ? 4096u : code; }

bool validNtfsClusterSectors(std::uint32_t sectors) {
    switch (sectors) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
        case 64:
        case 128:
        case 4096:
            return true;
        default:
            return false;
    }
}

std::uint64_t ntfsRecordSectors(std::uint8_t code, std::uint32_t spc) {
    return code == 0xF6 ? 2u : static_cast<std::uint64_t>(code) * spc;
}

bool validNtfsRecordSectors(std::uint64_t sectors) {
    return sectors == 2 || sectors == 4 || sectors == 6 || sectors == 8;
}

std::uint64_t ntfsIndexSectors(std::uint8_t code, std::uint32_t spc) {
    return code == 0xF4 ? 8u : static_cast<std::uint64_t>(code) * spc;
}

}  // namespace salvage::fs
