// PNG: the signature, then chunks (length, type, data, CRC-32 over type and
// data) up to IEND. The first chunk must be a 13-byte IHDR; every chunk's CRC
// is checked, so a chunk that is not the file's own breaks the walk.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::string_view kSignature{"\x89PNG\r\n\x1A\n", 8};
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;  // lengths are 31-bit

bool isChunkType(std::span<const std::uint8_t> t) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = t[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// CRC-32 of `size` bytes from `offset`, or nullopt when they cannot all be read.
}  // namespace

FileEnd pngEnd(ByteReader& r) {
    if (!r.matches(0, kSignature)) return notAFile();
    std::uint64_t pos = kSignature.size();
    bool first = true;
    for (;;) {
        const auto head = r.bytes(pos, 8);
        if (head.empty()) return unknownEnd();
        const std::uint32_t length = loadBe32(head.data());
        const bool typeOk = isChunkType(head.subspan(4, 4));
        const bool isIend = std::string_view(reinterpret_cast<const char*>(head.data() + 4), 4) == "IEND";
        if (first) {
            const bool isIhdr = std::string_view(reinterpret_cast<const char*>(head.data() + 4), 4) == "IHDR";
            if (!isIhdr || length != 13) return notAFile();
        }
        if (!typeOk || length > kMaxChunkLength) return first ? notAFile() : unknownEnd();
        const std::uint64_t end = pos + 12 + length;
        if (!r.within(end, 0)) return pastTheLimit(pos);
        const auto crc = r.crc32Of(pos + 4, 4 + std::uint64_t{length});
        const auto stored = r.be32(pos + 8 + length);
        if (!crc || !stored) return unknownEnd();
        if (*crc != *stored) return first ? notAFile() : unknownEnd();
        if (isIend) return length == 0 ? endsAt(end) : unknownEnd();
        first = false;
        pos = end;
    }
}

}  // namespace salvage::formats
