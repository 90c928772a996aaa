// Ogg: a run of pages ("OggS", version 0, flags, granule position, stream
// serial, page number, CRC, segment table, data), each checked by its CRC.
// The file ends after the page that ends the last of its logical streams:
// every stream begun on a BOS page is waited for until its EOS page.

#include <algorithm>
#include <array>
#include <vector>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kBos = 0x02;
constexpr std::uint8_t kEos = 0x04;
constexpr std::size_t kPageHeader = 27;
// Logical streams followed at once; a file with more is left unknown.
constexpr std::size_t kMaxStreams = 64;

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, no
// reflection, initial value and final XOR 0.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrcTable = makeCrcTable();

std::uint32_t crcUpdate(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFF];
    return crc;
}

struct Stream {
    std::uint32_t serial;
    bool ended;
};

}  // namespace

FileEnd oggEnd(ByteReader& r) {
    std::vector<Stream> streams;
    std::uint64_t pos = 0;
    for (bool first = true;; first = false) {
        const auto h = r.bytes(pos, kPageHeader);
        if (h.empty()) return unknownEnd();
        if (std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "OggS" || h[4] != 0) {
            return first ? notAFile() : unknownEnd();
        }
        const std::uint8_t flags = h[5];
        const std::uint32_t serial = loadLe32(h.data() + 14);
        const std::uint32_t stored = loadLe32(h.data() + 22);
        const std::size_t segments = h[26];
        if (first && !(flags & kBos)) return notAFile();
        // The header with its CRC field zeroed, then the segment table.
        std::array<std::uint8_t, kPageHeader> header{};
        std::copy(h.begin(), h.end(), header.begin());
        header[22] = header[23] = header[24] = header[25] = 0;
        const auto table = r.bytes(pos + kPageHeader, segments);
        if (table.size() != segments) return unknownEnd();
        std::uint64_t body = 0;
        for (const std::uint8_t lace : table) body += lace;
        std::uint32_t crc = crcUpdate(0, header);
        crc = crcUpdate(crc, table);
        const std::uint64_t data = pos + kPageHeader + segments;
        const std::uint64_t end = data + body;
        if (!r.within(end, 0)) return pastTheLimit(first ? 0 : pos);
        for (std::uint64_t at = data; at < end;) {
            const auto blk = r.block(at);
            if (blk.empty()) return unknownEnd();
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), end - at));
            crc = crcUpdate(crc, blk.first(n));
            at += n;
        }
        if (crc != stored) return first ? notAFile() : unknownEnd();

        auto it = std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.serial == serial; });
        if (it == streams.end()) {
            // A page of a stream never begun is another file's (or junk).
            if (!(flags & kBos)) return unknownEnd();
            if (streams.size() >= kMaxStreams) {
                r.markUndecided();
                return unknownEnd();
            }
            streams.push_back({serial, false});
            it = streams.end() - 1;
        }
        if (flags & kEos) it->ended = true;
        pos = end;
        if (std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.ended; })) return endsAt(pos);
    }
}

}  // namespace salvage::formats
