#pragma once
// The boot-sector fields the partition parameters are taken from, decoded
// from one 512-byte sector. Pure: bytes in, values out.

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace salvage::fs {

// FAT16 / FAT32 boot sector. Offsets in bytes from the sector start.
struct FatBootFields {
    std::uint32_t sectorsPerCluster = 0;  // 13, 8-bit
    std::uint32_t reservedSectors = 0;    // 14, 16-bit
    std::uint32_t rootEntryCount = 0;     // 17, 16-bit (FAT16)
    std::uint32_t sectorsPerFat16 = 0;    // 22, 16-bit
    std::uint32_t sectorsPerFat32 = 0;    // 36, 32-bit
    std::uint32_t rootCluster = 0;        // 44, 32-bit (FAT32)
    std::uint8_t exfatClusterShift = 0;   // 109: an exFAT sector read the FAT way
};
FatBootFields readFatBootFields(ByteSpan sector);

// "FAT32" at 82 / "FAT16" at 54: the labels of the two FAT boot sectors.
bool hasFat32Label(ByteSpan sector);
bool hasFat16Label(ByteSpan sector);

struct ExfatBootFields {
    std::uint64_t partitionOffset = 0;        // 64
    std::uint32_t fatOffset = 0;              // 80
    std::uint32_t fatLength = 0;              // 84
    std::uint32_t clusterHeapOffset = 0;      // 88
    std::uint32_t rootCluster = 0;            // 96
    std::uint16_t reservedWord = 0;           // 14 (zero on exFAT)
    std::uint8_t bytesPerSectorShift = 0;     // 108
    std::uint8_t sectorsPerClusterShift = 0;  // 109
};
// "EXFAT" at offset 3.
bool hasExfatName(ByteSpan sector);
ExfatBootFields readExfatBootFields(ByteSpan sector);

struct NtfsBootFields {
    std::uint8_t clusterCode = 0;      // 13
    std::uint32_t mftCluster = 0;      // 48, low half
    std::uint32_t mftMirrCluster = 0;  // 56, low half
    std::uint8_t recordCode = 0;       // 64
    std::uint8_t indexCode = 0;        // 68
};
NtfsBootFields readNtfsBootFields(ByteSpan sector);

// Sectors per cluster from the byte at 13: 0xF4 stands for 4096 sectors.
std::uint32_t ntfsClusterSectors(std::uint8_t code);
// 1, 2, 4, ..., 128, and 4096 (0xF4): a power of two the readers can use.
bool validNtfsClusterSectors(std::uint32_t sectors);
// Sectors per MFT record: 0xF6 means 2, any other byte is multiplied by SPC.
std::uint64_t ntfsRecordSectors(std::uint8_t code, std::uint32_t spc);
bool validNtfsRecordSectors(std::uint64_t sectors);
// Sectors per index record: 0xF4 means 8, any other byte is multiplied by SPC.
std::uint64_t ntfsIndexSectors(std::uint8_t code, std::uint32_t spc);

// First sector of a FAT directory cluster: "." then ".." entries.
inline bool isDotDirectorySector(const std::uint8_t* s) {
    return s[0] == '.' && s[1] == ' ' && s[32] == '.' && s[33] == '.' && s[34] == ' ';
}
// First cluster of the entry at `entryOffset`: high half at +20, low at +26.
inline std::uint32_t entryFirstCluster(const std::uint8_t* s, std::size_t entryOffset) {
    return (static_cast<std::uint32_t>(le16(s, entryOffset + 20)) << 16) | le16(s, entryOffset + 26);
}

}  // namespace salvage::fs
