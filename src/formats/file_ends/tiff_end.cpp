// TIFF and the camera raws built on it (CR2 NEF ARW DNG ORF RW2), and RAF.
// A TIFF file has no length field: it ends at the furthest byte any of its
// structures claims. The IFD chain is walked with the IFDs it links to
// (SubIFDs, Exif, GPS, Interoperability), every IFD at most once; each entry
// whose values do not fit its value field points at them; image data are
// covered by the strip, tile and JPEG-thumbnail offset and length pairs.

#include <algorithm>
#include <array>
#include <vector>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

constexpr std::uint16_t kNewSubfileType = 254;
constexpr std::uint16_t kMake = 271;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSubIfds = 330;
constexpr std::uint16_t kJpegOffset = 513;
constexpr std::uint16_t kJpegLength = 514;
constexpr std::uint16_t kExifIfd = 34665;
constexpr std::uint16_t kGpsIfd = 34853;
constexpr std::uint16_t kInteropIfd = 40965;
constexpr std::uint16_t kDngVersion = 50706;

// IFDs walked per file, entries per IFD, and array elements read per
// offset/length pair: far beyond real files, small enough for hostile ones.
constexpr std::size_t kMaxIfds = 512;
constexpr std::uint16_t kMaxEntries = 4096;
constexpr std::uint64_t kMaxArray = 1 << 20;
constexpr std::size_t kMaxPending = 4 * kMaxIfds;

std::uint64_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valueAt = 0;  // where the values lie: the value field itself or the offset it holds
};

class TiffWalk {
public:
    TiffWalk(ByteReader& r, bool bigEndian) : r_(r), big_(bigEndian) {}

    std::uint16_t u16(const std::uint8_t* p) const { return big_ ? loadBe16(p) : loadLe16(p); }
    std::uint32_t u32(const std::uint8_t* p) const { return big_ ? loadBe32(p) : loadLe32(p); }

    // Walks every IFD reachable from `first`; false when a structure runs past
    // what can be read (the end is then unknown).
    bool walk(std::uint64_t first) {
        pending_.push_back(first);
        while (!pending_.empty()) {
            const std::uint64_t ifd = pending_.back();
            pending_.pop_back();
            if (std::find(visited_.begin(), visited_.end(), ifd) != visited_.end()) continue;  // a loop
            if (visited_.size() >= kMaxIfds) {
                r_.markUndecided();
                return false;
            }
            visited_.push_back(ifd);
            if (!walkIfd(ifd)) return false;
        }
        return true;
    }

    std::uint64_t end() const { return end_; }
    bool dng() const { return dng_; }
    const std::string& make() const { return make_; }

private:
    void cover(std::uint64_t offset, std::uint64_t size) { end_ = std::max(end_, offset + size); }

    // Element `i` of an entry's SHORT or LONG array.
    std::optional<std::uint64_t> element(const Entry& e, std::uint64_t i) {
        if (e.type == 3) {
            const auto b = r_.bytes(e.valueAt + 2 * i, 2);
            if (b.empty()) return std::nullopt;
            return u16(b.data());
        }
        const auto b = r_.bytes(e.valueAt + 4 * i, 4);
        if (b.empty()) return std::nullopt;
        return u32(b.data());
    }

    // Covers the data that a pair of offset and length arrays describes.
    bool coverPairs(const Entry& offsets, const Entry& lengths) {
        if ((offsets.type != 3 && offsets.type != 4) || (lengths.type != 3 && lengths.type != 4)) return true;
        const std::uint64_t n = std::min<std::uint64_t>({offsets.count, lengths.count, kMaxArray});
        // Read in runs, so both arrays stay in the reader's window.
        constexpr std::uint64_t kRun = 1024;
        std::array<std::uint64_t, kRun> starts{};
        for (std::uint64_t base = 0; base < n; base += kRun) {
            const std::uint64_t m = std::min(kRun, n - base);
            for (std::uint64_t i = 0; i < m; ++i) {
                const auto v = element(offsets, base + i);
                if (!v) return false;
                starts[i] = *v;
            }
            for (std::uint64_t i = 0; i < m; ++i) {
                const auto len = element(lengths, base + i);
                if (!len) return false;
                if (*len == 0) continue;
                if (!r_.within(starts[i], *len)) return false;
                cover(starts[i], *len);
            }
        }
        return true;
    }

    bool walkIfd(std::uint64_t ifd) {
        const auto countBytes = r_.bytes(ifd, 2);
        if (countBytes.empty()) return false;
        const std::uint16_t count = u16(countBytes.data());
        if (count == 0 || count > kMaxEntries) return false;
        const std::uint64_t size = 2 + 12 * std::uint64_t{count} + 4;
        if (!r_.within(ifd, size)) return false;
        cover(ifd, size);
        std::vector<Entry> entries;
        entries.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint64_t at = ifd + 2 + 12 * std::uint64_t{i};
            const auto b = r_.bytes(at, 12);
            if (b.empty()) return false;
            Entry e{u16(b.data()), u16(b.data() + 2), u32(b.data() + 4), at + 8};
            const std::uint64_t bytes = typeSize(e.type) * e.count;
            if (typeSize(e.type) == 0) continue;  // a type this walk does not know: its size is unknown
            if (bytes > 4) {
                e.valueAt = u32(b.data() + 8);
                if (!r_.within(e.valueAt, bytes)) return false;
                cover(e.valueAt, bytes);
            }
            entries.push_back(e);
        }
        const auto next = r_.bytes(ifd + 2 + 12 * std::uint64_t{count}, 4);
        if (next.empty()) return false;
        if (const std::uint32_t n = u32(next.data()); n != 0) {
            if (pending_.size() >= kMaxPending) {
                r_.markUndecided();
                return false;
            }
            pending_.push_back(n);
        }

        const Entry* stripOffsets = nullptr;
        const Entry* stripLengths = nullptr;
        const Entry* tileOffsets = nullptr;
        const Entry* tileLengths = nullptr;
        const Entry* jpegOffset = nullptr;
        const Entry* jpegLength = nullptr;
        for (const Entry& e : entries) {
            switch (e.tag) {
                case kStripOffsets:
                    stripOffsets = &e;
                    break;
                case kStripByteCounts:
                    stripLengths = &e;
                    break;
                case kTileOffsets:
                    tileOffsets = &e;
                    break;
                case kTileByteCounts:
                    tileLengths = &e;
                    break;
                case kJpegOffset:
                    jpegOffset = &e;
                    break;
                case kJpegLength:
                    jpegLength = &e;
                    break;
                case kDngVersion:
                    dng_ = true;
                    break;
                case kMake:
                    if (make_.empty() && e.type == 2) readMake(e);
                    break;
                case kSubIfds:
                case kExifIfd:
                case kGpsIfd:
                case kInteropIfd:
                    if (e.type == 4 || e.type == 13) {
                        for (std::uint64_t k = 0; k < std::min<std::uint64_t>(e.count, 64); ++k) {
                            const auto v = element(Entry{e.tag, 4, e.count, e.valueAt}, k);
                            if (!v) return false;
                            if (*v == 0) continue;
                            // Links beyond what the walk could visit are a damaged IFD's.
                            if (pending_.size() >= kMaxPending) return false;
                            pending_.push_back(*v);
                        }
                    }
                    break;
                case kNewSubfileType:
                default:
                    break;
            }
        }
        // Image data whose offsets are given without lengths (some raws) end
        // where the file says nothing.
        if ((stripOffsets && !stripLengths) || (tileOffsets && !tileLengths)) return false;
        if (stripOffsets && !coverPairs(*stripOffsets, *stripLengths)) return false;
        if (tileOffsets && !coverPairs(*tileOffsets, *tileLengths)) return false;
        if (jpegOffset && jpegLength) {
            const auto off = element(*jpegOffset, 0);
            const auto len = element(*jpegLength, 0);
            if (!off || !len) return false;
            if (*len != 0) {
                if (!r_.within(*off, *len)) return false;
                cover(*off, *len);
            }
        }
        return true;
    }

    void readMake(const Entry& e) {
        const auto b = r_.bytes(e.valueAt, std::min<std::uint32_t>(e.count, 32));
        make_.assign(reinterpret_cast<const char*>(b.data()), b.size());
    }

    ByteReader& r_;
    bool big_;
    std::vector<std::uint64_t> pending_;
    std::vector<std::uint64_t> visited_;
    std::uint64_t end_ = 0;
    bool dng_ = false;
    std::string make_;
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

FileEnd tiffEnd(ByteReader& r) {
    const auto h = r.bytes(0, 12);
    if (h.empty()) return unknownEnd();
    bool big = false;
    if (h[0] == 'I' && h[1] == 'I') {
        big = false;
    } else if (h[0] == 'M' && h[1] == 'M') {
        big = true;
    } else {
        return notAFile();
    }
    const std::uint16_t magic = big ? loadBe16(h.data() + 2) : loadLe16(h.data() + 2);
    // 42: TIFF; "RO"/"RS": Olympus ORF; 0x55: Panasonic RW2. BigTIFF (43)
    // has 64-bit offsets that this walk does not read.
    if (magic == 43) return unknownEnd();
    if (magic != 42 && magic != 0x4F52 && magic != 0x5352 && magic != 0x55) return notAFile();
    const std::uint32_t first = big ? loadBe32(h.data() + 4) : loadLe32(h.data() + 4);
    if (first < 8) return notAFile();

    std::string refined;
    if (magic == 0x4F52 || magic == 0x5352) refined = "ORF";
    if (magic == 0x55) refined = "RW2";
    if (!big && h[8] == 'C' && h[9] == 'R' && h[10] == 2) refined = "CR2";

    TiffWalk walk(r, big);
    // The first IFD must at least hold a sane entry count.
    {
        const auto count = r.bytes(first, 2);
        if (count.empty()) return FileEnd{EndVerdict::Unknown, 0, refined};
        const std::uint16_t n = walk.u16(count.data());
        if (n == 0 || n > kMaxEntries) return notAFile();
    }
    const bool ok = walk.walk(first);
    if (refined.empty()) {
        if (walk.dng()) {
            refined = "DNG";
        } else if (startsWith(walk.make(), "NIKON")) {
            refined = "NEF";
        } else if (startsWith(walk.make(), "SONY")) {
            refined = "ARW";
        }
    }
    if (!ok || walk.end() == 0) return FileEnd{EndVerdict::Unknown, 0, refined};
    return endsAt(walk.end(), refined);
}

// RAF: "FUJIFILMCCD-RAW " and a header whose big-endian offset and length
// pairs at 84 (embedded JPEG), 92 (CFA header) and 100 (CFA data) place the
// file's parts; it ends after the furthest.
FileEnd rafEnd(ByteReader& r) {
    const auto h = r.bytes(0, 108);
    if (h.empty()) return unknownEnd();
    if (std::string_view(reinterpret_cast<const char*>(h.data()), 16) != "FUJIFILMCCD-RAW ") return notAFile();
    std::uint64_t end = 0;
    for (const std::size_t at : {84, 92, 100}) {
        const std::uint64_t offset = loadBe32(h.data() + at);
        const std::uint64_t length = loadBe32(h.data() + at + 4);
        if (length == 0) continue;
        if (offset < 108) return notAFile();
        if (!r.within(offset, length)) return unknownEnd();
        end = std::max(end, offset + length);
    }
    if (end == 0) return notAFile();
    return endsAt(end);
}

}  // namespace salvage::formats
