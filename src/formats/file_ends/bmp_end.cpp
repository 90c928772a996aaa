// BMP: the file header's size field, believed only when the DIB header, the
// pixel-data offset and (for uncompressed bitmaps) the size the pixel rows
// need agree with it.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

// File header (14 bytes): "BM", file size @2, reserved @6, pixel-data offset @10.
// DIB header from 14: its size @14; the 12-byte core header has 16-bit width,
// height, planes, bit count from 18; the larger ones 32-bit width @18, height
// @22, planes @26, bit count @28, compression @30, image size @34.
constexpr std::uint64_t kFileHeader = 14;

bool knownDibSize(std::uint32_t size) {
    switch (size) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

bool knownBitCount(std::uint16_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

}  // namespace

FileEnd bmpEnd(ByteReader& r) {
    const auto h = r.bytes(0, 30);
    if (h.empty()) return unknownEnd();
    if (h[0] != 'B' || h[1] != 'M') return notAFile();
    const std::uint32_t fileSize = loadLe32(h.data() + 2);
    const std::uint32_t dataOffset = loadLe32(h.data() + 10);
    const std::uint32_t dibSize = loadLe32(h.data() + 14);
    if (!knownDibSize(dibSize) || dataOffset < kFileHeader + dibSize || fileSize < dataOffset) return notAFile();
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    if (dibSize == 12) {
        width = loadLe16(h.data() + 18);
        height = loadLe16(h.data() + 20);
        planes = loadLe16(h.data() + 22);
        bits = loadLe16(h.data() + 24);
    } else {
        const auto more = r.bytes(0, 38);
        if (more.empty()) return unknownEnd();
        const auto w = static_cast<std::int32_t>(loadLe32(more.data() + 18));
        const auto hh = static_cast<std::int32_t>(loadLe32(more.data() + 22));
        if (w <= 0 || hh == 0 || hh == INT32_MIN) return notAFile();
        width = static_cast<std::uint64_t>(w);
        height = static_cast<std::uint64_t>(hh < 0 ? -static_cast<std::int64_t>(hh) : hh);
        planes = loadLe16(more.data() + 26);
        bits = loadLe16(more.data() + 28);
        compression = loadLe32(more.data() + 30);
    }
    if (width == 0 || height == 0 || planes != 1 || !knownBitCount(bits)) return notAFile();
    // Uncompressed rows are padded to 4 bytes; the pixels must fit the size.
    if (compression == 0 || compression == 3) {
        const std::uint64_t row = (width * bits + 31) / 32 * 4;
        const std::uint64_t pixels = row * height;  // width and height < 2^31, bits ≤ 64: no overflow
        if (std::uint64_t{dataOffset} + pixels > fileSize) return unknownEnd();
    }
    if (!r.within(fileSize, 0)) return pastTheLimit(0);
    return endsAt(fileSize);
}

}  // namespace salvage::formats
