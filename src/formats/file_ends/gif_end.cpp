// GIF: header and logical screen descriptor, the global colour table, then
// blocks up to the trailer 0x3B: image descriptors (with their local colour
// table, LZW code size and data sub-blocks) and extensions (label, then
// sub-blocks). Sub-blocks are a length byte and that many bytes, ended by a
// zero length.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;

// Offset just past the terminating zero-length sub-block of the chain that
// starts at `pos`, or nullopt when it runs past what can be read.
std::optional<std::uint64_t> skipSubBlocks(ByteReader& r, std::uint64_t pos) {
    for (;;) {
        const auto size = r.u8(pos);
        if (!size) return std::nullopt;
        pos += 1 + *size;
        if (*size == 0) return pos;
    }
}

std::uint64_t colourTableBytes(std::uint8_t flags) { return (flags & 0x80) ? 3u * (2u << (flags & 0x07)) : 0; }

}  // namespace

FileEnd gifEnd(ByteReader& r) {
    const auto head = r.bytes(0, 13);
    if (head.empty()) return unknownEnd();
    const std::string_view magic(reinterpret_cast<const char*>(head.data()), 6);
    if (magic != "GIF87a" && magic != "GIF89a") return notAFile();
    if (loadLe16(head.data() + 6) == 0 || loadLe16(head.data() + 8) == 0) return notAFile();
    std::uint64_t pos = 13 + colourTableBytes(head[10]);
    bool first = true;
    bool sawImage = false;
    for (;;) {
        const auto kind = r.u8(pos);
        if (!kind) return unknownEnd();
        if (*kind == kTrailer) {
            if (!sawImage) return first ? notAFile() : unknownEnd();
            return endsAt(pos + 1);
        }
        if (*kind == kExtension) {
            const auto end = skipSubBlocks(r, pos + 2);
            if (!end) return unknownEnd();
            pos = *end;
        } else if (*kind == kImage) {
            const auto desc = r.bytes(pos + 1, 9);
            if (desc.empty()) return unknownEnd();
            const std::uint64_t data = pos + 10 + colourTableBytes(desc[8]);
            const auto codeSize = r.u8(data);
            if (!codeSize) return unknownEnd();
            if (*codeSize < 1 || *codeSize > 12) return first ? notAFile() : unknownEnd();
            const auto end = skipSubBlocks(r, data + 1);
            if (!end) return unknownEnd();
            pos = *end;
            sawImage = true;
        } else {
            return first ? notAFile() : unknownEnd();
        }
        first = false;
    }
}

}  // namespace salvage::formats
