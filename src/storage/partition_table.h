#pragma once
// Decoding of MBR, extended boot record and GPT structures from sector bytes.
// Pure functions: bytes in, values out.

#include <array>
#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace salvage::storage {

// One 16-byte entry of an MBR or extended boot record.
struct MbrEntry {
    std::uint8_t type = 0;    // +4
    std::uint32_t start = 0;  // +8, LBA (relative for extended records)
    std::uint32_t count = 0;  // +12, sectors
};

constexpr std::size_t kMbrEntriesOffset = 446;
constexpr std::size_t kMbrEntrySize = 16;

// The four entries of a 512-byte boot record; all zero for a shorter buffer.
std::array<MbrEntry, 4> parseMbrEntries(ByteSpan sector);

// 0x05 (CHS) and 0x0F (LBA) extended partitions.
inline bool isExtendedType(std::uint8_t type) { return type == 0x05 || type == 0x0F; }

// The fields of a GPT header that locate its entry array.
struct GptHeader {
    std::uint64_t entriesLba = 0;  // +72
    std::uint32_t entryCount = 0;  // +80
    std::uint32_t entrySize = 0;   // +84
};

// A header counts when it says "EFI PART", its size (+12) lies within the
// sector and its CRC32 (+16, computed with that field zero) matches, the entry
// size is 128, 256 or 512 and the entry array starts after the header's own
// sector and inside the disk.
std::optional<GptHeader> parseGptHeader(ByteSpan sector, std::uint64_t headerLba, std::uint64_t totalSectors);

using Guid = std::array<std::uint8_t, 16>;  // as stored on disk

struct GptEntry {
    Guid typeGuid{};             // +0
    std::uint64_t firstLba = 0;  // +32
    std::uint64_t lastLba = 0;   // +40, inclusive
};

constexpr std::size_t kGptEntryMinSize = 128;

// One entry from at least 128 bytes; nullopt for a shorter buffer.
std::optional<GptEntry> parseGptEntry(ByteSpan bytes);

// E3C9E316-0B5C-4DB8-817D-F92DF00215AE.
extern const Guid kMicrosoftReservedGuid;
// AF9B60A0-1431-4F62-BC68-3311714A69AD, the LDM data partition of a dynamic disk.
extern const Guid kLdmDataGuid;

// CRC-32 (IEEE 802.3, reflected) as GPT uses it.
std::uint32_t crc32(ByteSpan bytes);

}  // namespace salvage::storage
