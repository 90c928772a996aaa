// PSD and PSB: a 26-byte header, then three sections with their lengths
// (colour mode data, image resources, layer and mask information; the last
// with a 64-bit length in PSB), then the merged image data: raw (channels x
// rows x row bytes) or RLE (a table of each row's byte count, then the rows).
// ZIP-compressed image data has no length: the end is then unknown.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

FileEnd psdEnd(ByteReader& r) {
    const auto h = r.bytes(0, 26);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "8BPS") return notAFile();
    const std::uint16_t version = loadBe16(h.data() + 4);
    const std::uint16_t channels = loadBe16(h.data() + 12);
    const std::uint64_t height = loadBe32(h.data() + 14);
    const std::uint64_t width = loadBe32(h.data() + 18);
    const std::uint16_t depth = loadBe16(h.data() + 22);
    const std::uint16_t mode = loadBe16(h.data() + 24);
    const std::uint64_t maxSide = version == 1 ? 30000 : 300000;
    for (std::size_t i = 6; i < 12; ++i)
        if (h[i] != 0) return notAFile();
    if ((version != 1 && version != 2) || channels < 1 || channels > 56 || height < 1 || height > maxSide ||
        width < 1 || width > maxSide || (depth != 1 && depth != 8 && depth != 16 && depth != 32) || mode > 9)
        return notAFile();

    std::uint64_t pos = 26;
    for (int section = 0; section < 3; ++section) {
        const bool wide = section == 2 && version == 2;
        const std::optional<std::uint64_t> length = wide ? r.be64(pos) : std::optional<std::uint64_t>(r.be32(pos));
        if (!length) return unknownEnd();
        pos += (wide ? 8 : 4);
        if (!r.within(pos, *length)) return unknownEnd();
        pos += *length;
    }
    const auto compression = r.be16(pos);
    if (!compression) return unknownEnd();
    pos += 2;
    const std::uint64_t rows = std::uint64_t{channels} * height;
    const std::uint64_t rowBytes = (width * depth + 7) / 8;
    std::uint64_t data = 0;
    if (*compression == 0) {
        data = rows * rowBytes;
    } else if (*compression == 1) {
        // Row byte counts: 16-bit in PSD, 32-bit in PSB.
        const std::uint64_t entry = version == 1 ? 2 : 4;
        if (!r.within(pos, rows * entry)) return unknownEnd();
        for (std::uint64_t i = 0; i < rows; ++i) {
            const std::optional<std::uint32_t> n =
                entry == 2 ? std::optional<std::uint32_t>(r.be16(pos + 2 * i)) : r.be32(pos + 4 * i);
            if (!n) return unknownEnd();
            data += *n;
        }
        data += rows * entry;
    } else {
        return unknownEnd();
    }
    if (!r.within(pos, data)) return unknownEnd();
    return endsAt(pos + data);
}

}  // namespace salvage::formats
