#include "search/signature/movie_reassembly.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace salvage::search::signature {

namespace {

using formats::loadBe32;
using formats::loadBe64;

constexpr std::uint64_t kSector = 512;
// Movie boxes larger than this are not read for a join.
constexpr std::uint64_t kMaxMovieBox = 16ull << 20;
// Samples and units per sample that are checked.
constexpr std::size_t kMaxSamples = 1u << 20;
constexpr std::uint32_t kMaxUnits = 4096;
// Movie boxes after a break that are tried.
constexpr std::uint32_t kMaxMovieBoxes = 8;
constexpr std::size_t kReadBytes = 64 * 1024;

std::string_view typeOf(const std::uint8_t* p) { return {reinterpret_cast<const char*>(p), 4}; }

// A box inside a buffer: its body's offset and size.
struct Box {
    std::size_t body = 0;
    std::size_t size = 0;
};

// The first child of `type` in the boxes laid end to end in [from, to).
std::optional<Box> child(std::span<const std::uint8_t> b, std::size_t from, std::size_t to, std::string_view type) {
    for (std::size_t pos = from; pos + 8 <= to;) {
        std::uint64_t size = loadBe32(b.data() + pos);
        std::size_t header = 8;
        if (size == 1) {
            if (pos + 16 > to) return std::nullopt;
            size = loadBe64(b.data() + pos + 8);
            header = 16;
        } else if (size == 0) {
            size = to - pos;
        }
        if (size < header || size > to - pos) return std::nullopt;
        if (typeOf(b.data() + pos + 4) == type) return Box{pos + header, static_cast<std::size_t>(size) - header};
        pos += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

// All children of `type` in [from, to).
std::vector<Box> children(std::span<const std::uint8_t> b, std::size_t from, std::size_t to, std::string_view type) {
    std::vector<Box> out;
    for (std::size_t pos = from; pos + 8 <= to;) {
        const std::uint64_t size = loadBe32(b.data() + pos);
        if (size < 8 || size > to - pos) break;  // 64-bit sizes do not occur among tracks
        if (typeOf(b.data() + pos + 4) == type) out.push_back({pos + 8, static_cast<std::size_t>(size) - 8});
        pos += static_cast<std::size_t>(size);
    }
    return out;
}

struct Sample {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// A video track whose samples are chains of units, each after a big-endian
// length of `lengthBytes`.
struct Track {
    std::uint32_t lengthBytes = 4;
    std::vector<Sample> samples;
};

// The unit length size of the sample description, when it is H.264 or
// H.265 with its configuration box.
std::optional<std::uint32_t> unitLengthBytes(std::span<const std::uint8_t> b, const Box& stsd) {
    if (stsd.size < 16) return std::nullopt;
    const std::size_t entry = stsd.body + 8;
    const std::string_view codec = typeOf(b.data() + entry + 4);
    const bool avc = codec == "avc1" || codec == "avc3";
    const bool hevc = codec == "hvc1" || codec == "hev1";
    if (!avc && !hevc) return std::nullopt;
    const std::uint64_t entrySize = loadBe32(b.data() + entry);
    // A visual sample entry: 8 bytes of header, 78 of fields, then boxes.
    if (entrySize < 86 || entrySize > stsd.size - 8) return std::nullopt;
    const auto config = child(b, entry + 86, entry + static_cast<std::size_t>(entrySize), avc ? "avcC" : "hvcC");
    const std::size_t at = avc ? 4 : 21;
    if (!config || config->size <= at) return std::nullopt;
    const std::uint32_t n = (b[config->body + at] & 3u) + 1;
    if (n == 3) return std::nullopt;
    return n;
}

// The samples of a track's sample table, where they lie in the file.
std::optional<std::vector<Sample>> samplesOf(std::span<const std::uint8_t> b, const Box& stbl) {
    const std::size_t end = stbl.body + stbl.size;
    const auto stsz = child(b, stbl.body, end, "stsz");
    const auto stsc = child(b, stbl.body, end, "stsc");
    auto chunkBox = child(b, stbl.body, end, "stco");
    const bool wide = !chunkBox;
    if (wide) chunkBox = child(b, stbl.body, end, "co64");
    if (!stsz || !stsc || !chunkBox || stsz->size < 12 || stsc->size < 8 || chunkBox->size < 8) return std::nullopt;
    const std::uint32_t fixedSize = loadBe32(b.data() + stsz->body + 4);
    const std::uint64_t sampleCount = loadBe32(b.data() + stsz->body + 8);
    if (sampleCount > kMaxSamples || (fixedSize == 0 && 12 + sampleCount * 4 > stsz->size)) return std::nullopt;
    const std::uint64_t runs = loadBe32(b.data() + stsc->body + 4);
    if (8 + runs * 12 > stsc->size) return std::nullopt;
    const std::uint64_t chunks = loadBe32(b.data() + chunkBox->body + 4);
    if (8 + chunks * (wide ? 8 : 4) > chunkBox->size) return std::nullopt;
    std::vector<Sample> samples;
    std::uint64_t next = 0;
    for (std::uint64_t r = 0; r < runs; ++r) {
        const std::uint8_t* e = b.data() + stsc->body + 8 + r * 12;
        const std::uint64_t first = loadBe32(e);
        const std::uint64_t last = r + 1 < runs ? loadBe32(e + 12) : chunks + 1;
        const std::uint32_t perChunk = loadBe32(e + 4);
        if (first == 0 || last < first || last > chunks + 1) return std::nullopt;
        for (std::uint64_t c = first; c < last; ++c) {
            const std::uint8_t* o = b.data() + chunkBox->body + 8 + (c - 1) * (wide ? 8 : 4);
            std::uint64_t at = wide ? loadBe64(o) : loadBe32(o);
            for (std::uint32_t k = 0; k < perChunk; ++k, ++next) {
                if (next >= sampleCount) return std::nullopt;
                const std::uint32_t size = fixedSize ? fixedSize : loadBe32(b.data() + stsz->body + 12 + next * 4);
                samples.push_back({at, size});
                at += size;
            }
        }
    }
    if (next != sampleCount) return std::nullopt;
    return samples;
}

// Whether the sample at `at` of `source` is a chain of units ending at its
// end.
bool chainEnds(formats::ByteSource& source, const Sample& s, std::uint64_t at, std::uint32_t lengthBytes) {
    std::uint64_t pos = 0;
    for (std::uint32_t units = 0; pos < s.size; ++units) {
        std::array<std::uint8_t, 4> l{};
        if (units >= kMaxUnits || pos + lengthBytes > s.size) return false;
        if (source.read(at + pos, l.data(), lengthBytes) != lengthBytes) return false;
        std::uint64_t n = 0;
        for (std::uint32_t i = 0; i < lengthBytes; ++i) n = (n << 8) | l[i];
        if (n == 0) return false;
        pos += lengthBytes + n;
    }
    return pos == s.size;
}

}  // namespace

ZipAssembly assembleMovie(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                          const SectorTests& tests) {
    ZipAssembly result;
    // The top-level boxes in place, to the first one after the media data
    // that is not there.
    std::uint64_t pos = 0;
    std::uint64_t mediaStart = 0;
    bool media = false;
    for (bool first = true;; first = false) {
        std::array<std::uint8_t, 16> h{};
        if (pos + 16 > deviceLimit || device.read(pos, h.data(), h.size()) != h.size()) return result;
        const std::string_view type = typeOf(h.data() + 4);
        if (first != (type == "ftyp")) {
            if (first) return result;
            break;
        }
        if (type == "moov") return result;  // the movie box lies in place
        std::uint64_t size = loadBe32(h.data());
        const std::uint64_t header = size == 1 ? 16 : 8;
        if (size == 1) size = loadBe64(h.data() + 8);
        const bool known = type == "ftyp" || type == "free" || type == "skip" || type == "wide" || type == "mdat" ||
                           type == "uuid";
        if (!known || size < header) {
            if (!media) return result;
            break;
        }
        if (type == "mdat") {
            if (media) return result;
            media = true;
            mediaStart = pos + header;
        } else if (media) {
            return result;  // only the movie box is looked for after the media data
        }
        if (size > deviceLimit - pos) return result;
        pos += size;
    }
    if (!media) return result;
    const std::uint64_t brokeAt = pos;
    result.outcome = ScanOutcome::Broken;
    result.length = brokeAt;

    const std::uint64_t furthest = std::min(deviceLimit, brokeAt + options.maxDistance);
    std::vector<std::uint8_t> buffer(kReadBytes + 7);
    std::uint32_t boxes = 0;
    for (std::uint64_t at = brokeAt; at < furthest && boxes < kMaxMovieBoxes;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), furthest - at));
        const std::size_t got = device.read(at, buffer.data(), want);
        if (got < 8) break;
        for (std::size_t i = 4; i + 4 <= got && boxes < kMaxMovieBoxes; ++i) {
            if (typeOf(buffer.data() + i) != "moov") continue;
            const std::uint64_t box = at + i - 4;
            if (box <= brokeAt || (box - brokeAt) % kSector != 0) continue;
            const std::uint64_t shift = box - brokeAt;
            const std::uint64_t size = loadBe32(buffer.data() + i - 4);
            if (size < 16 || size > kMaxMovieBox || size > deviceLimit - box) continue;
            ++boxes;
            std::vector<std::uint8_t> movie(size);
            if (device.read(box, movie.data(), movie.size()) != movie.size()) continue;
            const std::span<const std::uint8_t> b(movie);
            std::vector<Track> tracks;
            bool readable = true;
            for (const Box& trak : children(b, 8, movie.size(), "trak")) {
                const auto mdia = child(b, trak.body, trak.body + trak.size, "mdia");
                const auto minf = mdia ? child(b, mdia->body, mdia->body + mdia->size, "minf") : std::nullopt;
                const auto stbl = minf ? child(b, minf->body, minf->body + minf->size, "stbl") : std::nullopt;
                if (!stbl) {
                    readable = false;
                    break;
                }
                auto samples = samplesOf(b, *stbl);
                if (!samples) {
                    readable = false;
                    break;
                }
                for (const Sample& s : *samples)
                    if (s.offset < mediaStart || s.offset + s.size > brokeAt) readable = false;
                const auto stsd = child(b, stbl->body, stbl->body + stbl->size, "stsd");
                if (const auto n = stsd ? unitLengthBytes(b, *stsd) : std::nullopt)
                    tracks.push_back({*n, std::move(*samples)});
            }
            if (!readable || tracks.empty()) continue;
            const std::uint64_t length = brokeAt + size;
            for (const std::uint32_t block : options.blockSizes) {
                if (block < kSector || block % kSector != 0 || shift % block != 0) continue;
                // The boundaries: block ends inside the media data, at or
                // before the end of that sample. Samples wholly before the
                // lowest or after the highest lie the same way for all of
                // them and are checked once.
                // The first sample (by offset) that is not a chain in place
                // holds the boundary or lies after it.
                std::uint64_t firstBad = brokeAt;
                for (const Track& t : tracks)
                    for (const Sample& s : t.samples)
                        if (s.offset + s.size - 1 < firstBad && !chainEnds(device, s, s.offset, t.lengthBytes))
                            firstBad = s.offset + s.size - 1;
                const std::uint64_t high = firstBad / block * block;
                std::uint64_t low = high;
                for (std::uint32_t n = 1; n < options.maxCandidates && low >= block && low - block > mediaStart; ++n)
                    low -= block;
                if (high <= mediaStart) continue;
                bool fixedOk = true;
                for (const Track& t : tracks)
                    for (const Sample& s : t.samples) {
                        if (!fixedOk) break;
                        if (s.offset + s.size <= low) fixedOk = chainEnds(device, s, s.offset, t.lengthBytes);
                        else if (s.offset > high) fixedOk = chainEnds(device, s, s.offset + shift, t.lengthBytes);
                    }
                if (!fixedOk) continue;
                std::optional<std::uint64_t> found;
                bool ambiguous = false;
                for (std::uint64_t split = high; split >= low && split > mediaStart && !ambiguous; split -= block) {
                    const std::vector<FilePiece> pieces{{0, split}, {split + shift, length - split}};
                    PieceByteSource source(device, deviceLimit, pieces);
                    bool ok = true;
                    for (const Track& t : tracks)
                        for (const Sample& s : t.samples)
                            if (ok && s.offset + s.size > low && s.offset <= high)
                                ok = chainEnds(source, s, s.offset, t.lengthBytes);
                    if (ok) {
                        ambiguous = found.has_value();
                        found = split;
                    }
                    if (split < block) break;
                }
                if (!found || ambiguous) continue;
                const std::vector<FilePiece> pieces{{0, *found}, {*found + shift, length - *found}};
                bool free = true;
                if (tests.taken)
                    for (std::uint64_t o = pieces[1].offset; free && o < pieces[1].offset + pieces[1].length;
                         o += kSector)
                        free = !tests.taken(o);
                if (!free) continue;
                result.outcome = ScanOutcome::Reassembled;
                result.pieces = pieces;
                result.length = length;
                return result;
            }
        }
        if (got < want) break;
        at += got - 7;
    }
    return result;
}

}  // namespace salvage::search::signature
