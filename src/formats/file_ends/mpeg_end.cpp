// MPEG program and transport streams.
//
// Program stream (MPG): packs (start code 00 00 01 BA, MPEG-1 or MPEG-2
// header) and the packets between them (00 00 01 BB..FF with a 16-bit
// length) up to the end code 00 00 01 B9. A stream that stops at something
// that is no start code ends there; one that runs up to the limit does not.
//
// Transport stream (MTS, M2TS): packets of 188 bytes with the sync byte 0x47,
// or 192 bytes with a 4-byte time code before it; the file ends after the
// last packet whose sync byte holds, before something else follows (packets
// that run up to the limit leave the end unknown).

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kPack = 0xBA;
constexpr std::uint8_t kEndCode = 0xB9;
constexpr std::uint8_t kSystemHeader = 0xBB;
constexpr std::uint8_t kSync = 0x47;
// Packets that must sync at the start for the stream to be taken as one.
constexpr int kPacketsChecked = 4;

// Length of the pack header at `pos` (with MPEG-2 stuffing), or 0 when it is
// none.
std::uint64_t packHeaderLength(std::span<const std::uint8_t> p) {
    if ((p[4] & 0xC0) == 0x40) return 14 + (p[13] & 0x07);  // MPEG-2: '01' marker
    if ((p[4] & 0xF0) == 0x20) return 12;                   // MPEG-1: '0010'
    return 0;
}

}  // namespace

FileEnd mpegPsEnd(ByteReader& r) {
    std::uint64_t pos = 0;
    std::uint64_t packets = 0;  // packs and the packets in them
    for (;;) {
        const auto p = r.bytes(pos, 14);
        if (p.empty()) {
            // Fewer than 14 bytes left: only an end code may stand there.
            const auto tail = r.bytes(pos, 4);
            if (!tail.empty() && tail[0] == 0 && tail[1] == 0 && tail[2] == 1 && tail[3] == kEndCode)
                return endsAt(pos + 4);
            return unknownEnd();
        }
        const bool startCode = p[0] == 0 && p[1] == 0 && p[2] == 1;
        if (pos == 0 && (!startCode || p[3] != kPack)) return notAFile();
        if (!startCode || (p[3] != kEndCode && p[3] != kPack && p[3] < kSystemHeader)) {
            // Writers leave out the end code: a pack with a packet in it,
            // then something else, ends the stream.
            if (packets < 2) return notAFile();
            return endsAt(pos);
        }
        if (p[3] == kEndCode) return endsAt(pos + 4);
        std::uint64_t length = 0;
        if (p[3] == kPack) {
            length = packHeaderLength(p);
            if (length == 0) return packets == 0 ? notAFile() : unknownEnd();
        } else {
            length = 6 + std::uint64_t{loadBe16(p.data() + 4)};
        }
        if (!r.within(pos, length)) return unknownEnd();
        pos += length;
        ++packets;
    }
}

FileEnd mpegTsEnd(ByteReader& r) {
    // The packet size and where the sync byte sits in each packet.
    std::uint64_t size = 0;
    std::uint64_t sync = 0;
    auto syncs = [&](std::uint64_t packet, std::uint64_t at, int count) {
        for (int i = 0; i < count; ++i) {
            const auto b = r.u8(at + packet * static_cast<std::uint64_t>(i));
            if (!b || *b != kSync) return false;
        }
        return true;
    };
    if (syncs(188, 0, kPacketsChecked)) {
        size = 188;
    } else if (syncs(192, 4, kPacketsChecked)) {
        size = 192;
        sync = 4;
    } else {
        // Too short to tell, or no packets.
        return r.bytes(0, 192 * kPacketsChecked).empty() ? unknownEnd() : notAFile();
    }
    std::uint64_t pos = 0;
    for (;;) {
        // Packets up to the limit: the stream may well go on past it.
        if (!r.within(pos, size)) return unknownEnd();
        const auto b = r.u8(pos + sync);
        if (!b) return unknownEnd();
        if (*b != kSync) return endsAt(pos);
        pos += size;
    }
}

}  // namespace salvage::formats
