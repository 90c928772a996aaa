// RIFF (AVI, WAV, WEBP): the RIFF chunk's size plus its 8-byte header, padded
// to an even length. An OpenDML AVI larger than 1 GiB continues in "RIFF AVIX"
// chunks that follow at once; they belong to the same file.

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

bool isFourCc(std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7E) return false;
    return true;
}

std::string extensionOfForm(std::string_view form) {
    if (form == "AVI ") return "AVI";
    if (form == "WAVE") return "WAV";
    if (form == "WEBP") return "WEBP";
    return {};
}

// Chunks of a RIFF list can be walked this far before the end is taken from
// the size alone: enough to see that the first chunks fit.
constexpr int kChunksChecked = 2;

}  // namespace

FileEnd riffEnd(ByteReader& r) {
    const auto h = r.bytes(0, 20);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 4) != "RIFF" || !isFourCc(h.subspan(8, 4)))
        return notAFile();
    const std::string form(reinterpret_cast<const char*>(h.data() + 8), 4);
    std::string refined = extensionOfForm(form);
    // The first chunk inside must look like one; a size that does not hold it
    // is a file whose writer never finished it (a recording cut off): no end.
    if (!isFourCc(h.subspan(12, 4))) return notAFile();
    const std::uint64_t size = loadLe32(h.data() + 4);
    if (size < 4 + 8) return FileEnd{EndVerdict::Unknown, 0, refined};
    const std::uint64_t end = 8 + size + (size & 1);
    std::uint64_t pos = 12;
    for (int i = 0; i < kChunksChecked && pos + 8 <= 8 + size; ++i) {
        const auto c = r.bytes(pos, 8);
        if (c.empty()) return FileEnd{EndVerdict::Unknown, 0, refined};
        const std::uint64_t chunk = loadLe32(c.data() + 4);
        if (!isFourCc(c.first(4)) || pos + 8 + chunk > 8 + size) return FileEnd{EndVerdict::Unknown, 0, refined};
        pos += 8 + chunk + (chunk & 1);
    }
    if (!r.within(end, 0)) return pastTheLimit(0, refined);
    std::uint64_t total = end;
    // OpenDML continuation chunks; each is at least its own header long, so the
    // walk ends within the limit.
    while (form == "AVI ") {
        const auto x = r.bytes(total, 12);
        if (x.empty() || std::string_view(reinterpret_cast<const char*>(x.data()), 4) != "RIFF" ||
            std::string_view(reinterpret_cast<const char*>(x.data() + 8), 4) != "AVIX")
            break;
        const std::uint64_t xsize = loadLe32(x.data() + 4);
        if (xsize < 4) break;
        const std::uint64_t xend = total + 8 + xsize + (xsize & 1);
        if (!r.within(xend, 0)) return pastTheLimit(total, refined);
        total = xend;
    }
    return endsAt(total, std::move(refined));
}

}  // namespace salvage::formats
