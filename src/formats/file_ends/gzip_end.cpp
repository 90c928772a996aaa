// gzip: a member is a header, a deflate stream and an 8-byte trailer (CRC-32
// and length of the data, modulo 2^32). Only inflating the stream tells where
// it ends: zlib inflates it into a fixed buffer that is discarded as it fills,
// and the trailer is checked against what came out. Members that follow one
// another at once are one file (what gzip itself writes for concatenated
// input); the file ends after the last whole member.

#include <zlib.h>

#include <array>
#include <memory>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kFlagsReserved = 0xE0;
// A name or comment longer than this is no gzip header's.
constexpr std::uint64_t kMaxText = 64 * 1024;
// Inflating more than this gives up: the end is left unknown rather than
// spend seconds on one candidate (deflate expands up to 1032:1, so a few
// megabytes of a hostile stream could otherwise cost gigabytes of output).
constexpr std::uint64_t kMaxInflated = std::uint64_t{1} << 30;

struct Member {
    enum Result { Whole, NotGzip, Broken, Unreadable } result;
    std::uint64_t end = 0;  // past the trailer, when Whole
};

// Offset just past the zero byte that ends a text field at `pos`.
std::optional<std::uint64_t> skipText(ByteReader& r, std::uint64_t pos) {
    const auto zero = r.findByte(pos, pos + kMaxText, 0);
    if (!zero) return std::nullopt;
    return *zero + 1;
}

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the raw deflate stream at `pos`; its end and the CRC and size
    // of what came out, or nullopt when the stream is broken or unreadable.
    struct Stream {
        std::uint64_t end;
        std::uint32_t crc;
        std::uint64_t size;
    };
    std::optional<Stream> run(ByteReader& r, std::uint64_t pos) {
        if (!ok_ || inflateReset(&z_) != Z_OK) return std::nullopt;
        uLong crc = crc32(0L, Z_NULL, 0);
        std::uint64_t produced = 0;
        for (;;) {
            const auto blk = r.block(pos);
            if (blk.empty()) return std::nullopt;
            const auto in = static_cast<uInt>(std::min<std::size_t>(blk.size(), ByteReader::kBlockSize));
            z_.next_in = const_cast<Bytef*>(blk.data());
            z_.avail_in = in;
            int status = Z_OK;
            // Until the input is used up and no output is left waiting in
            // zlib (a full buffer may hold back more).
            do {
                z_.next_out = out_.data();
                z_.avail_out = static_cast<uInt>(out_.size());
                status = inflate(&z_, Z_NO_FLUSH);
                const std::size_t got = out_.size() - z_.avail_out;
                crc = crc32(crc, out_.data(), static_cast<uInt>(got));
                produced += got;
                if (produced > kMaxInflated) {
                    r.markUndecided();
                    return std::nullopt;
                }
            } while (status == Z_OK && (z_.avail_in > 0 || z_.avail_out == 0));
            const std::size_t used = in - z_.avail_in;
            if (status == Z_STREAM_END) return Stream{pos + used, static_cast<std::uint32_t>(crc), produced};
            if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
            if (used == 0) return std::nullopt;
            pos += used;
        }
    }

private:
    z_stream z_{};
    bool ok_ = false;
    std::array<Bytef, 64 * 1024> out_{};
};

Member member(ByteReader& r, Inflater& inflater, std::uint64_t pos) {
    const auto h = r.bytes(pos, 10);
    if (h.empty()) return {Member::Unreadable};
    if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & kFlagsReserved)) return {Member::NotGzip};
    const std::uint8_t flags = h[3];
    std::uint64_t at = pos + 10;
    if (flags & kFlagExtra) {
        const auto length = r.le16(at);
        if (!length) return {Member::Broken};
        at += 2 + *length;
    }
    for (const std::uint8_t text : {kFlagName, kFlagComment}) {
        if (!(flags & text)) continue;
        const auto next = skipText(r, at);
        if (!next) return {Member::Broken};
        at = *next;
    }
    if (flags & kFlagHeaderCrc) at += 2;
    const auto stream = inflater.run(r, at);
    if (!stream) return {Member::Broken};
    const auto trailer = r.bytes(stream->end, 8);
    if (trailer.empty()) return {Member::Broken};
    if (loadLe32(trailer.data()) != stream->crc || loadLe32(trailer.data() + 4) != (stream->size & 0xFFFFFFFF))
        return {Member::Broken};
    return {Member::Whole, stream->end + 8};
}

}  // namespace

FileEnd gzipEnd(ByteReader& r) {
    auto inflater = std::make_unique<Inflater>();
    const Member first = member(r, *inflater, 0);
    if (first.result == Member::NotGzip) return notAFile();
    if (first.result == Member::Broken || first.result == Member::Unreadable) return unknownEnd();
    std::uint64_t end = first.end;
    for (;;) {
        // A member that starts right away but breaks is a file cut short.
        const Member next = member(r, *inflater, end);
        if (next.result == Member::Broken) return unknownEnd();
        // Something else, or nothing more to read (the limit): the end.
        if (next.result == Member::NotGzip || next.result == Member::Unreadable) return endsAt(end);
        end = next.end;
    }
}

}  // namespace salvage::formats
