// FLAC: "fLaC", then metadata blocks (a header byte with the last-block flag
// and the type, a 24-bit length), the first of them a 34-byte STREAMINFO.
// Frames carry no lengths, so their end is not looked for: a stream whose
// metadata holds is Unknown, one whose STREAMINFO is wrong is no FLAC.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::uint8_t kInvalidType = 127;
// Metadata blocks walked before giving up.
constexpr int kMaxBlocks = 1024;

}  // namespace

FileEnd flacEnd(ByteReader& r) {
    const auto h = r.bytes(0, 4 + 4 + 34);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "fLaC") return notAFile();
    // STREAMINFO: min and max block size (16 bits each, 16..65535), min and
    // max frame size (24 bits), sample rate (20 bits, not 0), channels - 1
    // (3 bits), bits per sample - 1 (5 bits, at least 4 bits).
    if ((h[4] & 0x7F) != 0 || loadBe24(h.data() + 5) != 34) return notAFile();
    const std::uint8_t* si = h.data() + 8;
    const std::uint16_t minBlock = loadBe16(si);
    const std::uint16_t maxBlock = loadBe16(si + 2);
    const std::uint32_t minFrame = loadBe24(si + 4);
    const std::uint32_t maxFrame = loadBe24(si + 7);
    const std::uint32_t rate = (std::uint32_t{si[10]} << 12) | (std::uint32_t{si[11]} << 4) | (si[12] >> 4);
    const std::uint32_t bits = (((si[12] & 1) << 4) | (si[13] >> 4)) + 1;
    if (minBlock < 16 || maxBlock < minBlock || rate == 0 || rate > 655350 || bits < 4 ||
        (minFrame != 0 && maxFrame != 0 && maxFrame < minFrame))
        return notAFile();
    // The rest of the metadata must hold together up to the first frame.
    std::uint64_t pos = 4;
    for (int i = 0; i < kMaxBlocks; ++i) {
        const auto b = r.bytes(pos, 4);
        if (b.empty()) return unknownEnd();
        if ((b[0] & 0x7F) == kInvalidType) return i == 0 ? notAFile() : unknownEnd();
        pos += 4 + loadBe24(b.data() + 1);
        if (b[0] & kLastBlock) break;
    }
    (void)pos;  // where the frames start; their end would need decoding them
    return unknownEnd();
}

}  // namespace salvage::formats
