#pragma once
// The boot-sector fields the partition parameters are taken from, decoded
// from one 512-byte sector. Pure: bytes in, values out.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/file_system_kind.h"

namespace salvage::fs {

// FAT16 / FAT32 boot sector. Offsets in bytes from the sector start.
struct FatBootFields {
    std::uint32_t bytesPerSector = 0;     // 11, 16-bit
    std::uint32_t sectorsPerCluster = 0;  // 13, 8-bit
    std::uint32_t reservedSectors = 0;    // 14, 16-bit
    std::uint32_t rootEntryCount = 0;     // 17, 16-bit (FAT16)
    std::uint32_t sectorsPerFat16 = 0;    // 22, 16-bit
    std::uint32_t sectorsPerFat32 = 0;    // 36, 32-bit
    std::uint32_t rootCluster = 0;        // 44, 32-bit (FAT32)
    std::uint8_t exfatClusterShift = 0;   // 109: an exFAT sector read the FAT way
};
FatBootFields readFatBootFields(ByteSpan sector);

// How many 512-byte units one sector of the volume spans: 1, 2, 4 or 8 for
// sectors of 512 to 4096 bytes. Other values (a damaged field) count as 512,
// as every reader assumed before sector sizes were read.
std::uint32_t unitsPerSector(std::uint32_t bytesPerSector);
// The FAT counts of a boot sector scaled to 512-byte units: sectors per
// cluster, reserved sectors and both FAT lengths. The readers address every
// volume in 512-byte units, whatever its sector size.
FatBootFields inUnits(FatBootFields fields);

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
    std::uint16_t bytesPerSector = 0;  // 11
    std::uint8_t clusterCode = 0;      // 13
    std::uint32_t mftCluster = 0;      // 48, low half
    std::uint32_t mftMirrCluster = 0;  // 56, low half
    std::uint8_t recordCode = 0;       // 64
    std::uint8_t indexCode = 0;        // 68
};
NtfsBootFields readNtfsBootFields(ByteSpan sector);

// Sectors per cluster from the byte at 13: the count up to 0x80, a negative
// power of two above (0xF4 stands for 4096 sectors); 0 when absurd.
std::uint32_t ntfsClusterSectors(std::uint8_t code);
// 512-byte units in one sector of a FAT or NTFS volume whose bytes-per-sector
// field says `bytesPerSector`: 2, 4 or 8 for 1024, 2048 or 4096; 1 for 512 and for any
// other value (the readers count 512-byte units).
std::uint32_t sectorUnitsOf(std::uint16_t bytesPerSector);
// 1, 2, 4, ..., 4096 (0xF4): a power of two the readers can use.
bool validNtfsClusterSectors(std::uint32_t sectors);
// Sectors per MFT record (byte 64) and per index record (byte 68): a
// positive byte counts clusters, a negative one gives 2^-n bytes (0xF6: 1024
// bytes, 2 sectors; 0xF4: 4096 bytes, 8 sectors). 0 when it is less than a
// sector or absurd.
std::uint64_t ntfsRecordSectors(std::uint8_t code, std::uint32_t spc);
std::uint64_t ntfsIndexSectors(std::uint8_t code, std::uint32_t spc);
// The record sizes the readers can use: 1024 bytes, the size every NTFS
// formatter writes for 512-byte sectors, and 4096 bytes, the size of
// volumes of 4096-byte sectors. Other sizes are refused.
bool validNtfsRecordSectors(std::uint64_t sectors);

// The first sector of a FAT copy of `kind`: the media cell F8 and an
// end-of-chain cell 1 (FAT16: but for its two flag bits; FAT32: but for its
// high four bits, and cell 2, the root, not a run of ones).
bool isFatStart(const std::uint8_t* sector, FileSystemKind kind);

// First sector of a FAT directory cluster: "." then ".." entries.
inline bool isDotDirectorySector(const std::uint8_t* s) {
    return s[0] == '.' && s[1] == ' ' && s[32] == '.' && s[33] == '.' && s[34] == ' ';
}
// First cluster of the entry at `entryOffset`: high half at +20, low at +26.
inline std::uint32_t entryFirstCluster(const std::uint8_t* s, std::size_t entryOffset) {
    return (static_cast<std::uint32_t>(le16(s, entryOffset + 20)) << 16) | le16(s, entryOffset + 26);
}

}  // namespace salvage::fs
