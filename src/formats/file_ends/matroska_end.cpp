// Matroska and WebM: an EBML header (whose DocType names the type), then a
// Segment. A Segment of known size ends the file; one written live has an
// unknown size, and its top-level elements (and the elements of Clusters of
// unknown size) are walked while their IDs are known ones.

#include <array>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kDocType = 0x4282;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kVoid = 0xEC;
constexpr std::uint32_t kCrc32 = 0xBF;
// EBML headers are a few dozen bytes.
constexpr std::uint64_t kMaxHeader = 4096;

constexpr std::array<std::uint32_t, 10> kSegmentChildren{
    0x114D9B74,              // SeekHead
    0x1549A966,              // Info
    0x1654AE6B,              // Tracks
    kCluster,   0x1C53BB6B,  // Cues
    0x1941A469,              // Attachments
    0x1043A770,              // Chapters
    0x1254C367,              // Tags
    kVoid,      kCrc32,
};
constexpr std::array<std::uint32_t, 10> kClusterChildren{
    0xE7,    // Timestamp
    0xA3,    // SimpleBlock
    0xA0,    // BlockGroup
    0xA7,    // Position
    0xAB,    // PrevSize
    0x5854,  // SilentTracks
    0xAF,    // EncryptedBlock
    kVoid,      kCrc32,
    0x1F43B675,  // (a following Cluster ends this one: handled by the caller)
};

template <std::size_t N>
bool contains(const std::array<std::uint32_t, N>& ids, std::uint32_t id) {
    for (auto i : ids)
        if (i == id) return true;
    return false;
}

struct Element {
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    bool unknownSize = false;
    std::uint64_t dataAt = 0;  // offset of its content
};

// Reads an element header at `pos`: an ID of 1-4 bytes (marker bit kept) and
// a size of 1-8 bytes (all value bits set: unknown).
std::optional<Element> readElement(ByteReader& r, std::uint64_t pos) {
    const auto b = r.bytes(pos, 12);
    std::span<const std::uint8_t> h = b;
    if (h.empty()) {
        // Near the end of what can be read: take what is there.
        const auto rest = r.block(pos);
        h = rest.first(std::min<std::size_t>(rest.size(), 12));
    }
    if (h.empty() || h[0] == 0) return std::nullopt;
    std::size_t idLength = 1;
    while (idLength <= 4 && !(h[0] & (0x80 >> (idLength - 1)))) ++idLength;
    if (idLength > 4 || h.size() < idLength + 1) return std::nullopt;
    Element e;
    for (std::size_t i = 0; i < idLength; ++i) e.id = (e.id << 8) | h[i];
    const std::uint8_t first = h[idLength];
    if (first == 0) return std::nullopt;
    std::size_t sizeLength = 1;
    while (!(first & (0x80 >> (sizeLength - 1)))) ++sizeLength;
    if (h.size() < idLength + sizeLength) return std::nullopt;
    std::uint64_t size = first & (0xFF >> sizeLength);
    bool allOnes = size == (0xFFu >> sizeLength);
    for (std::size_t i = 1; i < sizeLength; ++i) {
        size = (size << 8) | h[idLength + i];
        allOnes = allOnes && h[idLength + i] == 0xFF;
    }
    e.size = size;
    e.unknownSize = allOnes;
    e.dataAt = pos + idLength + sizeLength;
    return e;
}

std::string typeOf(std::string_view docType) {
    if (docType == "webm") return "WEBM";
    if (docType == "matroska") return "MKV";
    return {};
}

}  // namespace

FileEnd matroskaEnd(ByteReader& r) {
    const auto header = readElement(r, 0);
    if (!header) return unknownEnd();
    if (header->id != kEbml || header->unknownSize || header->size < 4 || header->size > kMaxHeader) return notAFile();
    const std::uint64_t headerEnd = header->dataAt + header->size;
    std::string refined;
    for (std::uint64_t pos = header->dataAt; pos < headerEnd;) {
        const auto e = readElement(r, pos);
        if (!e || e->unknownSize || e->dataAt + e->size > headerEnd) return notAFile();
        if (e->id == kDocType) {
            const auto text = r.bytes(e->dataAt, static_cast<std::size_t>(e->size));
            std::string_view docType(reinterpret_cast<const char*>(text.data()), text.size());
            while (!docType.empty() && docType.back() == '\0') docType.remove_suffix(1);
            refined = typeOf(docType);
        }
        pos = e->dataAt + e->size;
    }
    // Void elements may stand between the header and the Segment.
    std::uint64_t pos = headerEnd;
    std::optional<Element> segment;
    for (;;) {
        segment = readElement(r, pos);
        if (!segment) return FileEnd{EndVerdict::Unknown, 0, refined};
        if (segment->id != kVoid || segment->unknownSize) break;
        pos = segment->dataAt + segment->size;
        if (!r.within(pos, 0)) return FileEnd{EndVerdict::Unknown, 0, refined};
    }
    if (segment->id != kSegment) return notAFile();
    if (!segment->unknownSize) {
        if (!r.within(segment->dataAt, segment->size)) return pastTheLimit(0, refined);
        return endsAt(segment->dataAt + segment->size, refined);
    }

    // A live Segment: its children up to the first unknown ID.
    bool sawCluster = false;
    bool inCluster = false;  // inside a Cluster of unknown size
    pos = segment->dataAt;
    for (;;) {
        const auto e = readElement(r, pos);
        const bool known = e && (contains(kSegmentChildren, e->id) || (inCluster && contains(kClusterChildren, e->id)));
        if (!known) {
            if (sawCluster) return endsAt(pos, refined);
            return FileEnd{EndVerdict::Unknown, 0, refined};
        }
        if (contains(kSegmentChildren, e->id) && e->id != kVoid && e->id != kCrc32) inCluster = false;
        if (e->id == kCluster) {
            sawCluster = true;
            if (e->unknownSize) {
                inCluster = true;
                pos = e->dataAt;
                continue;
            }
        } else if (e->unknownSize) {
            return FileEnd{EndVerdict::Unknown, 0, refined};
        }
        if (!r.within(e->dataAt, e->size)) return pastTheLimit(sawCluster ? pos : 0, refined);
        pos = e->dataAt + e->size;
    }
}

}  // namespace salvage::formats
