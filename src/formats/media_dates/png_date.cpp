// A PNG's tIME chunk: 7 bytes, the year (16-bit big-endian), month, day,
// hour, minute, second of the image's last change. Chunks are a 32-bit
// big-endian length, a 4-byte type, the data and a CRC-32 over type and
// data; a tIME whose CRC fails is not trusted.

#include "formats/media_date.h"

namespace salvage::formats {

namespace {

constexpr std::uint64_t kSignatureBytes = 8;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// Chunks walked at most: image data comes in many IDAT chunks.
constexpr int kMaxChunks = 1 << 16;

}  // namespace

std::optional<MediaDate> readPngTime(ByteReader& r) {
    std::uint64_t pos = kSignatureBytes;
    for (int i = 0; i < kMaxChunks; ++i) {
        const auto head = r.bytes(pos, 8);
        if (head.size() != 8) return std::nullopt;
        const std::uint32_t length = loadBe32(head.data());
        const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
        if (length > kMaxChunkLength || !r.within(pos + 12, length)) return std::nullopt;
        if (type == "IEND") return std::nullopt;
        if (type == "tIME") {
            if (length != 7) return std::nullopt;
            const auto crc = r.crc32Of(pos + 4, 4 + 7);
            const auto stored = r.be32(pos + 8 + 7);
            const auto data = r.bytes(pos + 8, 7);
            if (!crc || !stored || *crc != *stored || data.size() != 7) return std::nullopt;
            const MediaDate date{loadBe16(data.data()), data[2], data[3], data[4], data[5], data[6], false};
            if (!isValidMediaDate(date)) return std::nullopt;
            return date;
        }
        pos += 12 + std::uint64_t{length};
    }
    return std::nullopt;
}

}  // namespace salvage::formats
