// JPEG: the marker walk from SOI. Segments are skipped by their length (so an
// Exif thumbnail inside APP1, with its own SOI and EOI, is passed over whole);
// after each SOS the entropy-coded data runs to the next 0xFF that is followed
// by neither 0x00 (a stuffed byte) nor a restart marker RST0..7. Progressive
// files simply have several scans. The file ends after EOI (FF D9), or after
// the further images that a Multi-Picture Format segment places behind it.

#include <cstring>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp2 = 0xE2;

bool isRestart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// Markers that carry a length field and may stand between SOI and EOI:
// SOFn, DHT, DAC (C0..CF), DQT, DNL, DRI, DHP, EXP (DB..DF), SOS, APPn,
// JPGn extensions and COM.
bool isSegmentMarker(std::uint8_t m) { return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE); }

// Offset of the marker that ends the entropy-coded data starting at `pos`
// (its 0xFF byte), or nullopt when the readable bytes end first.
std::optional<std::uint64_t> endOfScan(ByteReader& r, std::uint64_t pos) {
    for (;;) {
        const auto blk = r.block(pos);
        if (blk.size() < 2) return std::nullopt;
        const std::uint8_t* const base = blk.data();
        const std::size_t n = blk.size();
        std::size_t i = 0;
        for (;;) {
            const void* hit = std::memchr(base + i, 0xFF, n - i);
            if (hit == nullptr) {
                i = n;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
            if (i + 1 >= n) break;  // the byte after it lies in the next block
            const std::uint8_t next = base[i + 1];
            if (next != 0x00 && next != 0xFF && !isRestart(next)) return pos + i;
            // A stuffed zero or a restart marker belongs to the scan; a fill
            // byte 0xFF is looked at again as the start of a marker.
            i += (next == 0xFF) ? 1 : 2;
        }
        pos += i;
    }
}

// The Multi-Picture Format (APP2 "MPF\0") of camera JPEGs lists further
// images stored after the first one's EOI: the MP index IFD's MPEntry tag
// (0xB002) holds 16 bytes per image, its size at 4 and its offset at 8, both
// counted from the MP header (the TIFF header after "MPF\0"). Returns the
// image that reaches furthest: where it starts and ends (0, 0 when none).
struct Picture {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
Picture multiPictureEnd(std::span<const std::uint8_t> segment, std::uint64_t headerAt) {
    constexpr std::uint16_t kMpEntry = 0xB002;
    if (segment.size() < 4 + 8 || std::memcmp(segment.data(), "MPF\0", 4) != 0) return {};
    const std::span<const std::uint8_t> t = segment.subspan(4);
    const bool big = t[0] == 'M' && t[1] == 'M';
    if (!big && !(t[0] == 'I' && t[1] == 'I')) return {};
    auto u16 = [&](std::size_t at) { return big ? loadBe16(t.data() + at) : loadLe16(t.data() + at); };
    auto u32 = [&](std::size_t at) { return big ? loadBe32(t.data() + at) : loadLe32(t.data() + at); };
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > t.size()) return {};
    const std::uint16_t count = u16(static_cast<std::size_t>(ifd));
    Picture furthest;
    for (std::uint64_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= t.size(); ++i) {
        const std::size_t e = static_cast<std::size_t>(ifd + 2 + 12 * i);
        if (u16(e) != kMpEntry) continue;
        const std::uint64_t bytes = u32(e + 4);
        const std::uint64_t at = u32(e + 8);
        if (bytes < 16 || at + bytes > t.size()) return {};
        for (std::uint64_t k = 16; k < bytes; k += 16) {  // the first entry is this image
            const std::uint64_t size = u32(static_cast<std::size_t>(at + k + 4));
            const std::uint64_t offset = u32(static_cast<std::size_t>(at + k + 8));
            if (offset != 0 && size != 0 && headerAt + offset + size > furthest.end)
                furthest = {headerAt + offset, headerAt + offset + size};
        }
    }
    return furthest;
}

}  // namespace

FileEnd jpegEnd(ByteReader& r) {
    const auto soi = r.bytes(0, 2);
    if (soi.empty() || soi[0] != 0xFF || soi[1] != kSoi) return notAFile();
    std::uint64_t pos = 2;
    // The first segment and the marker after it are the start of the file:
    // a failure there means the header was no JPEG's. After them, the file
    // is taken as one that broke.
    int markers = 0;
    bool sawScan = false;
    Picture multiPicture;  // the furthest image an MPF segment places after this one
    for (;;) {
        const bool first = markers++ < 2;
        // A marker: 0xFF, any number of fill bytes 0xFF, then its code.
        const auto ff = r.u8(pos);
        if (!ff) return unknownEnd();
        if (*ff != 0xFF) return first ? notAFile() : unknownEnd();
        std::uint64_t at = pos + 1;
        std::optional<std::uint8_t> code = r.u8(at);
        while (code && *code == 0xFF) code = r.u8(++at);
        if (!code) return unknownEnd();
        const std::uint8_t m = *code;
        if (m == kEoi) {
            if (!sawScan) return first ? notAFile() : unknownEnd();
            const std::uint64_t end = at + 1;
            // Further images follow: believed when the furthest of them
            // starts with an SOI where its entry says, within the limit.
            if (multiPicture.end <= end || multiPicture.start < end || !r.matches(multiPicture.start, "\xFF\xD8"))
                return endsAt(end);
            if (!r.within(multiPicture.end, 0)) return unknownEnd();
            return endsAt(multiPicture.end);
        }
        if (!isSegmentMarker(m)) return first ? notAFile() : unknownEnd();
        const auto length = r.be16(at + 1);
        if (!length) return unknownEnd();
        if (*length < 2) return first ? notAFile() : unknownEnd();
        const std::uint64_t next = at + 1 + *length;
        if (!r.within(next, 0)) return unknownEnd();
        if (m == kApp2 && multiPicture.end == 0) {
            const auto segment = r.bytes(at + 3, *length - 2u);
            multiPicture = multiPictureEnd(segment, at + 3 + 4);
        }
        if (m != kSos) {
            pos = next;
            continue;
        }
        sawScan = true;
        const auto marker = endOfScan(r, next);
        if (!marker) return unknownEnd();
        pos = *marker;
    }
}

}  // namespace salvage::formats
