// The creation time of an ISO base media file (MP4, MOV, 3GP): the "mvhd"
// box inside the top-level "moov", a full box (version, 3 bytes of flags)
// then, version 0, 32-bit creation and modification times, or, version 1,
// 64-bit ones, in seconds since 1904-01-01 00:00 UTC. Boxes are a 32-bit
// big-endian size and a 4-byte type; size 1 means a 64-bit size follows,
// size 0 runs to the end of the file. "moov" may lie after the media data.

#include <algorithm>

#include "formats/media_date.h"

namespace salvage::formats {

namespace {

// Top-level boxes and boxes inside "moov" walked at most.
constexpr int kMaxBoxes = 4096;
// Before 1970 a movie header's time is an unset clock or seconds since 1970
// taken for seconds since 1904, not a date anyone filmed on.
constexpr int kFirstMovieYear = 1970;

struct Box {
    std::uint64_t start = 0;
    std::uint64_t body = 0;
    std::uint64_t end = 0;
    char typeBytes[4] = {};
};

// The box at `pos` within [pos, bound); nullopt when it does not fit.
std::optional<Box> boxAt(ByteReader& r, std::uint64_t pos, std::uint64_t bound) {
    const auto head = r.bytes(pos, 8);
    if (head.size() != 8) return std::nullopt;
    Box box;
    box.start = pos;
    std::uint64_t size = loadBe32(head.data());
    std::copy(head.begin() + 4, head.begin() + 8, box.typeBytes);
    box.body = pos + 8;
    if (size == 1) {
        const auto large = r.be64(pos + 8);
        if (!large) return std::nullopt;
        size = *large;
        box.body = pos + 16;
    } else if (size == 0) {
        size = bound - pos;
    }
    if (size < box.body - pos || size > bound - pos) return std::nullopt;
    box.end = pos + size;
    return box;
}

bool isType(const Box& box, std::string_view type) { return std::string_view(box.typeBytes, 4) == type; }

}  // namespace

std::optional<MediaDate> readMovieCreation(ByteReader& r) {
    const std::uint64_t bound = r.limit();
    std::uint64_t pos = 0;
    for (int i = 0; i < kMaxBoxes && pos < bound; ++i) {
        const auto box = boxAt(r, pos, bound);
        if (!box) return std::nullopt;
        if (isType(*box, "moov")) {
            std::uint64_t inner = box->body;
            for (int j = 0; j < kMaxBoxes && inner < box->end; ++j) {
                const auto child = boxAt(r, inner, box->end);
                if (!child) return std::nullopt;
                if (isType(*child, "mvhd")) {
                    const auto version = r.u8(child->body);
                    if (!version) return std::nullopt;
                    std::optional<std::uint64_t> seconds;
                    if (*version == 0 && child->end - child->body >= 12) {
                        if (const auto v = r.be32(child->body + 4)) seconds = *v;
                    } else if (*version == 1 && child->end - child->body >= 20) {
                        seconds = r.be64(child->body + 4);
                    }
                    if (!seconds || *seconds == 0) return std::nullopt;
                    const MediaDate date = dateFrom1904(*seconds);
                    if (date.year < kFirstMovieYear || !isValidMediaDate(date)) return std::nullopt;
                    return date;
                }
                inner = child->end;
            }
            return std::nullopt;
        }
        pos = box->end;
    }
    return std::nullopt;
}

}  // namespace salvage::formats
