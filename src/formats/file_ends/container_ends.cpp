// Video containers walked object by object or tag by tag: ASF/WMV and FLV.
//
// ASF: top-level objects (a 16-byte GUID and a 64-bit size): the header
// object, the data object, then index objects; the file ends after the last
// of them. FLV: a 9-byte header, then tags (type, 24-bit data size, timestamp,
// stream id, data), each followed by a back-pointer that repeats its size.

#include <array>
#include <cstring>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

using Guid = std::array<std::uint8_t, 16>;

// GUIDs as stored (the first three fields little-endian).
constexpr Guid kAsfHeader{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kAsfData{0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::array<Guid, 4> kAsfIndexes{{
    {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB},  // simple index
    {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE},  // index
    {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C, 0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4,
     0x8C},  // media object index
    {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48, 0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C},  // timecode index
}};
constexpr std::uint64_t kAsfObjectHeader = 24;

bool isGuid(std::span<const std::uint8_t> b, const Guid& g) { return std::memcmp(b.data(), g.data(), 16) == 0; }

}  // namespace

FileEnd asfEnd(ByteReader& r) {
    const auto h = r.bytes(0, 30);
    if (h.empty()) return unknownEnd();
    if (!isGuid(h, kAsfHeader)) return notAFile();
    const std::uint64_t headerSize = loadLe64(h.data() + 16);
    // The header object holds its object count and at least one object.
    if (headerSize < 30 + kAsfObjectHeader || loadLe32(h.data() + 24) == 0) return notAFile();
    if (!r.within(0, headerSize)) return unknownEnd();
    std::uint64_t pos = headerSize;
    const auto d = r.bytes(pos, kAsfObjectHeader);
    if (d.empty()) return unknownEnd();
    if (!isGuid(d, kAsfData)) return notAFile();
    const std::uint64_t dataSize = loadLe64(d.data() + 16);
    // A broadcast stream leaves the data size 0: no end to read.
    if (dataSize < kAsfObjectHeader + 26 || !r.within(pos, dataSize)) return unknownEnd();
    pos += dataSize;
    for (;;) {
        const auto o = r.bytes(pos, kAsfObjectHeader);
        if (o.empty()) break;
        bool index = false;
        for (const Guid& g : kAsfIndexes) index = index || isGuid(o, g);
        if (!index) break;
        const std::uint64_t size = loadLe64(o.data() + 16);
        if (size < kAsfObjectHeader) break;
        if (!r.within(pos, size)) return unknownEnd();
        pos += size;
    }
    return endsAt(pos);
}

FileEnd flvEnd(ByteReader& r) {
    const auto h = r.bytes(0, 13);
    if (h.empty()) return unknownEnd();
    if (h[0] != 'F' || h[1] != 'L' || h[2] != 'V' || h[3] != 1 || (h[4] & 0xFA) != 0) return notAFile();
    const std::uint32_t headerSize = loadBe32(h.data() + 5);
    if (headerSize < 9 || headerSize > 1024) return notAFile();
    if (loadBe32(h.data() + 9) != 0 && headerSize == 9) return notAFile();  // PreviousTagSize0
    std::uint64_t pos = headerSize + 4;
    std::uint64_t tags = 0;
    for (;;) {
        const auto t = r.bytes(pos, 11);
        if (t.empty()) {
            // Nothing more to read: after whole tags the file ends here.
            if (tags > 0 && !r.within(pos, 1)) return endsAt(pos);
            return unknownEnd();
        }
        const std::uint8_t type = t[0] & 0x1F;
        const std::uint32_t size = loadBe24(t.data() + 1);
        const bool plausible =
            (type == 8 || type == 9 || type == 18) && (t[0] & 0xC0) == 0 && loadBe24(t.data() + 8) == 0;
        if (!plausible) {
            if (tags == 0) return notAFile();
            return endsAt(pos);
        }
        const std::uint64_t end = pos + 11 + size + 4;
        if (!r.within(end, 0)) return unknownEnd();
        const auto back = r.be32(end - 4);
        if (!back) return unknownEnd();
        if (*back != 11 + size) {
            if (tags == 0) return notAFile();
            return endsAt(pos);
        }
        pos = end;
        ++tags;
    }
}

}  // namespace salvage::formats
