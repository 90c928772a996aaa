#include "storage/partition_table.h"

#include "common/bytes.h"

namespace salvage::storage {

// GUIDs are stored with their first three groups little-endian.
const Guid kMicrosoftReservedGuid = {0x16, 0xE3, 0xC9, 0xE3, 0x5C, 0x0B, 0xB8, 0x4D,
                                     0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE};
const Guid kLdmDataGuid = {0xA0, 0x60, 0x9B, 0xAF, 0x31, 0x14, 0x62, 0x4F,
                           0xBC, 0x68, 0x33, 0x11, 0x71, 0x4A, 0x69, 0xAD};

std::array<MbrEntry, 4> parseMbrEntries(ByteSpan sector) {
    std::array<MbrEntry, 4> out{};
    if (sector.size() < kSectorSize) return out;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = kMbrEntriesOffset + kMbrEntrySize * i;
        out[i].type = le8(sector.data(), at + 4);
        out[i].start = le32(sector.data(), at + 8);
        out[i].count = le32(sector.data(), at + 12);
    }
    return out;
}

std::uint32_t crc32(ByteSpan bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::optional<GptHeader> parseGptHeader(ByteSpan sector, std::uint64_t headerLba, std::uint64_t totalSectors) {
    if (!bytesEqual(sector, 0, "EFI PART")) return std::nullopt;
    const auto headerSize = read32(sector, 12);
    const auto storedCrc = read32(sector, 16);
    if (!headerSize || !storedCrc || *headerSize < 92 || *headerSize > sector.size()) return std::nullopt;
    std::array<std::uint8_t, kSectorSize> copy{};
    for (std::size_t i = 0; i < *headerSize; ++i) copy[i] = sector[i];
    for (std::size_t i = 16; i < 20; ++i) copy[i] = 0;
    if (crc32(ByteSpan(copy.data(), *headerSize)) != *storedCrc) return std::nullopt;

    GptHeader h;
    h.entriesLba = le64(sector.data(), 72);
    h.entryCount = le32(sector.data(), 80);
    h.entrySize = le32(sector.data(), 84);
    if (h.entrySize != 128 && h.entrySize != 256 && h.entrySize != 512) return std::nullopt;
    if (h.entriesLba <= headerLba || h.entriesLba >= totalSectors) return std::nullopt;
    return h;
}

std::optional<GptEntry> parseGptEntry(ByteSpan bytes) {
    if (bytes.size() < kGptEntryMinSize) return std::nullopt;
    GptEntry e;
    for (std::size_t i = 0; i < 16; ++i) e.typeGuid[i] = bytes[i];
    e.firstLba = le64(bytes.data(), 32);
    e.lastLba = le64(bytes.data(), 40);
    return e;
}

}  // namespace salvage::storage
