// A JPEG's segments: SOI (FFD8), then markers FFxx each with a 16-bit
// big-endian length that counts itself (not the marker), up to SOS (FFDA),
// after which entropy-coded data follows. Fill bytes (FF) may stand before
// a marker; RSTn, TEM and a second SOI have no length.

#include "formats/jpeg_segments.h"

namespace salvage::formats {

namespace {

constexpr int kMaxSegments = 256;

bool hasNoLength(std::uint8_t code) { return code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7); }

}  // namespace

bool insideJpegSegment(ByteReader& r, std::uint64_t jpegStart, std::uint64_t offset) {
    const auto soi = r.be16(jpegStart);
    if (!soi || *soi != 0xFFD8 || offset <= jpegStart + 2) return false;
    std::uint64_t pos = jpegStart + 2;
    for (int segment = 0; segment < kMaxSegments && pos < offset; ++segment) {
        const auto marker = r.be16(pos);
        if (!marker || (*marker >> 8) != 0xFF) return false;
        const std::uint8_t code = *marker & 0xFF;
        if (code == 0xFF) {
            ++pos;
            continue;
        }
        if (hasNoLength(code)) {
            pos += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9 || code == 0x00) return false;
        const auto length = r.be16(pos + 2);
        if (!length || *length < 2) return false;
        const std::uint64_t end = pos + 2 + *length;
        if (offset < end) {
            const auto next = r.bytes(end, 2);
            return next.size() == 2 && next[0] == 0xFF && next[1] != 0x00 && next[1] != 0xFF;
        }
        pos = end;
    }
    return false;
}

}  // namespace salvage::formats
