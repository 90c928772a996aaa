// ISO base media files (MP4, MOV, 3GP, M4V, M4A, HEIC, CR3): a run of
// top-level boxes (32-bit size and type; size 1: a 64-bit size follows; size
// 0: the box runs to the end of the file, which the file itself does not say).
// The walk goes on while the boxes are plausible top-level types; the file
// ends after the last of them once its media are in: a movie box and a media
// data box, or for HEIF images a meta box. The major brand in ftyp names the
// real type.

#include <array>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

// Top-level box types met in real files. "pnot", "wide" and "PICT" come from
// QuickTime; "junk" and "CNCV" from camera firmware.
constexpr std::array<std::string_view, 22> kTopLevel{
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "moof", "mfra", "styp",
    "sidx", "ssix", "pdin", "prft", "emsg", "pnot", "PICT", "junk", "meco", "bloc", "udta",
};

bool isTopLevel(std::string_view type) {
    for (auto t : kTopLevel)
        if (t == type) return true;
    return false;
}

bool printableBrand(std::span<const std::uint8_t> b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7E) return false;
    return true;
}

std::string extensionOfBrand(std::string_view brand) {
    if (brand == "M4A " || brand == "M4B " || brand == "M4P ") return "M4A";
    if (brand == "M4V " || brand == "M4VH" || brand == "M4VP") return "M4V";
    if (brand.substr(0, 3) == "3gp" || brand.substr(0, 3) == "3g2" || brand.substr(0, 3) == "3ge" ||
        brand.substr(0, 3) == "3gg" || brand.substr(0, 3) == "3gs")
        return "3GP";
    if (brand == "qt  ") return "MOV";
    if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
        brand == "hevx" || brand == "mif1" || brand == "msf1")
        return "HEIC";
    if (brand == "crx ") return "CR3";
    if (brand == "isom" || brand == "iso2" || brand == "iso4" || brand == "iso5" || brand == "iso6" ||
        brand == "mp41" || brand == "mp42" || brand == "avc1" || brand == "dash" || brand == "MSNV" ||
        brand == "XAVC" || brand == "mmp4")
        return "MP4";
    return {};
}

// Smallest and largest ftyp box: major brand, minor version, and a sane
// number of compatible brands.
constexpr std::uint64_t kMinFtyp = 16;
constexpr std::uint64_t kMaxFtyp = 1024;

}  // namespace

FileEnd isoBmffEnd(ByteReader& r) {
    std::uint64_t pos = 0;
    bool moov = false;
    bool mdat = false;
    bool meta = false;
    bool heif = false;
    std::string refined;
    for (bool first = true;; first = false) {
        const bool done = heif ? meta : (moov && mdat);
        const auto head = r.bytes(pos, 16);
        const auto head8 = head.empty() ? r.bytes(pos, 8) : head.first(8);
        if (head8.empty()) {
            // Nothing more to read: the boxes end here.
            if (done) return endsAt(pos, refined);
            return FileEnd{EndVerdict::Unknown, 0, refined};
        }
        // A copy: the spans do not outlive the reads below.
        const std::string typeBytes(reinterpret_cast<const char*>(head8.data() + 4), 4);
        const std::string_view type = typeBytes;
        const std::uint64_t size32 = loadBe32(head8.data());
        // A second ftyp is the start of the next file.
        const bool plausible =
            isTopLevel(type) && (first || type != "ftyp") && size32 != 0 && (size32 == 1 || size32 >= 8);
        if (!plausible) {
            if (first) return size32 == 0 && isTopLevel(type) ? unknownEnd() : notAFile();
            if (done) return endsAt(pos, refined);
            return FileEnd{EndVerdict::Unknown, 0, refined};
        }
        std::uint64_t size = size32;
        if (size32 == 1) {
            if (head.empty()) return FileEnd{EndVerdict::Unknown, 0, refined};
            size = loadBe64(head.data() + 8);
            if (size < 16) {
                if (first) return notAFile();
                if (done) return endsAt(pos, refined);
                return FileEnd{EndVerdict::Unknown, 0, refined};
            }
        }
        if (first && type == "ftyp") {
            if (size < kMinFtyp || size > kMaxFtyp) return notAFile();
            const auto brand = r.bytes(8, 4);
            if (brand.empty()) return unknownEnd();
            if (!printableBrand(brand)) return notAFile();
            const std::string_view major(reinterpret_cast<const char*>(brand.data()), 4);
            refined = extensionOfBrand(major);
            // Still images (HEIF, AVIF) keep their items in a meta box, not a movie.
            heif = refined == "HEIC" || major == "avif";
        }
        if (!r.within(pos, size)) return pastTheLimit(pos, refined);
        moov = moov || type == "moov";
        mdat = mdat || type == "mdat";
        meta = meta || type == "meta";
        pos += size;
    }
}

}  // namespace salvage::formats
