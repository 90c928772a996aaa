// MP3 (MPEG audio): an optional ID3v2 tag (its syncsafe size, a footer when
// flagged), then frames whose lengths follow from their headers, as long as
// each frame is followed by another of the same stream, then an optional
// ID3v1 tag ("TAG", 128 bytes). A header whose first two frames do not chain
// is no MPEG audio.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

// Bitrates in kbit/s by [MPEG-1 ? 0 : 1][layer 1..3 - 1][index].
constexpr std::uint16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr std::uint32_t kSampleRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for 2, quartered for 2.5

struct Frame {
    std::uint32_t stream;  // the header bits every frame of one stream shares
    std::uint32_t length;
};

std::optional<Frame> parseFrame(std::uint32_t h) {
    if ((h & 0xFFE00000u) != 0xFFE00000u) return std::nullopt;
    const std::uint32_t version = (h >> 19) & 3;    // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const std::uint32_t layerBits = (h >> 17) & 3;  // 1: layer III, 2: II, 3: I
    const std::uint32_t bitrateIndex = (h >> 12) & 15;
    const std::uint32_t rateIndex = (h >> 10) & 3;
    const std::uint32_t padding = (h >> 9) & 1;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    const int layer = 4 - static_cast<int>(layerBits);
    const bool mpeg1 = version == 3;
    const std::uint32_t bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000u;
    std::uint32_t rate = kSampleRates[rateIndex];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    std::uint32_t length = 0;
    if (layer == 1) {
        length = (12 * bitrate / rate + padding) * 4;
    } else if (layer == 3 && !mpeg1) {
        length = 72 * bitrate / rate + padding;
    } else {
        length = 144 * bitrate / rate + padding;
    }
    if (length < 4) return std::nullopt;
    // Version, layer and sample rate stay the same along a stream.
    return Frame{h & 0xFFFE0C00u, length};
}

// An ID3v2 tag at `pos`: its whole length, nullopt when none is there, 0 when
// one is there but broken.
std::optional<std::uint64_t> id3v2Length(ByteReader& r, std::uint64_t pos) {
    const auto h = r.bytes(pos, 10);
    if (h.empty() || h[0] != 'I' || h[1] != 'D' || h[2] != '3') return std::nullopt;
    if (h[3] == 0xFF || h[4] == 0xFF || (h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
    const std::uint64_t size = (std::uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

// Zero bytes some writers leave between the tag and the first frame.
constexpr std::uint64_t kMaxPaddingAfterTag = 4096;

}  // namespace

FileEnd mp3End(ByteReader& r) {
    std::uint64_t pos = 0;
    if (const auto tag = id3v2Length(r, 0)) {
        if (*tag == 0) return notAFile();
        if (!r.within(*tag, 0)) return unknownEnd();
        pos = *tag;
        const auto blk = r.block(pos);
        std::size_t zeros = 0;
        while (zeros < blk.size() && zeros < kMaxPaddingAfterTag && blk[zeros] == 0) ++zeros;
        pos += zeros;
    }
    const auto firstHeader = r.be32(pos);
    if (!firstHeader) return unknownEnd();
    const auto first = parseFrame(*firstHeader);
    if (!first) return notAFile();
    std::uint64_t frames = 0;
    for (;;) {
        const auto h = r.be32(pos);
        const auto frame = h ? parseFrame(*h) : std::nullopt;
        if (!frame || frame->stream != first->stream) break;
        // A frame that runs past the limit: the file is cut, or longer.
        if (!r.within(pos, frame->length)) return pastTheLimit(frames >= 2 ? pos : 0);
        pos += frame->length;
        ++frames;
    }
    if (frames < 2) return notAFile();
    if (r.matches(pos, "TAG")) {
        if (!r.within(pos, 128)) return unknownEnd();
        pos += 128;
    }
    return endsAt(pos);
}

}  // namespace salvage::formats
