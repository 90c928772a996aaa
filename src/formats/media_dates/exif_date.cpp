// Exif dates: a TIFF structure (byte order "II" or "MM", 42, the offset of
// IFD0), whose IFD0 holds Model (0x0110), DateTime (0x0132) and the offset
// of the Exif IFD (0x8769), which holds DateTimeOriginal (0x9003). Each IFD
// is a 16-bit entry count, then 12-byte entries: tag, type, count, and the
// value itself when it fits in 4 bytes, else its offset. In a JPEG the TIFF
// structure follows "Exif\0\0" in an APP1 segment, its offsets bounded by the
// segment.

#include <algorithm>
#include <string>

#include "formats/media_date.h"

namespace salvage::formats {

namespace {

constexpr std::uint16_t kTagModel = 0x0110;
constexpr std::uint16_t kTagDateTime = 0x0132;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeIfd = 13;
constexpr std::size_t kEntryBytes = 12;
// IFDs of real files hold a few dozen entries; more is a damaged structure.
constexpr std::uint16_t kMaxEntries = 1000;
// The longest ASCII value read (a model name, a date).
constexpr std::uint32_t kMaxAscii = 256;
// Markers walked before the first scan at most.
constexpr int kMaxSegments = 256;

class TiffView {
public:
    TiffView(ByteReader& r, std::uint64_t start, std::uint64_t end, bool little)
        : r_(r), start_(start), end_(end), little_(little) {}

    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!inside(offset, 2)) return std::nullopt;
        return little_ ? r_.le16(start_ + offset) : r_.be16(start_ + offset);
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!inside(offset, 4)) return std::nullopt;
        return little_ ? r_.le32(start_ + offset) : r_.be32(start_ + offset);
    }
    bool inside(std::uint64_t offset, std::uint64_t size) const {
        const std::uint64_t length = end_ - start_;
        return offset <= length && size <= length - offset;
    }
    // An ASCII value of `count` bytes: inline in the entry's last 4 bytes
    // when it fits, else at the offset they hold. Cut at the first NUL.
    std::optional<std::string> ascii(std::uint64_t entry, std::uint32_t count) const {
        if (count == 0 || count > kMaxAscii) return std::nullopt;
        std::uint64_t at = entry + 8;
        if (count > 4) {
            const auto offset = u32(entry + 8);
            if (!offset) return std::nullopt;
            at = *offset;
        }
        if (!inside(at, count)) return std::nullopt;
        const auto bytes = r_.bytes(start_ + at, count);
        if (bytes.empty()) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        text.resize(std::min(text.find('\0'), text.size()));
        return text;
    }

private:
    ByteReader& r_;
    std::uint64_t start_;
    std::uint64_t end_;
    bool little_;
};

struct IfdEntry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t at = 0;  // the entry's offset in the TIFF structure
};

// Whether the IFD at `ifd` lies whole within the structure.
bool ifdFits(const TiffView& t, std::uint64_t ifd) {
    const auto count = t.u16(ifd);
    return count && *count <= kMaxEntries && t.inside(ifd + 2, std::uint64_t{*count} * kEntryBytes);
}

// Finds `tag` in the IFD at `ifd`; nullopt when the IFD cannot be read or
// lacks it.
std::optional<IfdEntry> findTag(const TiffView& t, std::uint64_t ifd, std::uint16_t tag) {
    if (!ifdFits(t, ifd)) return std::nullopt;
    const auto count = t.u16(ifd);
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::uint64_t at = ifd + 2 + std::uint64_t{i} * kEntryBytes;
        const auto entryTag = t.u16(at);
        const auto type = t.u16(at + 2);
        const auto n = t.u32(at + 4);
        if (!entryTag || !type || !n) return std::nullopt;
        if (*entryTag == tag) return IfdEntry{*type, *n, at};
    }
    return std::nullopt;
}

// "YYYY:MM:DD HH:MM:SS" (also with "-" between the date's fields, as some
// programs write it); anything else, blanks included, is no date.
std::optional<MediaDate> parseExifDate(const std::string& s) {
    if (s.size() < 19) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const bool dateSeparators = (s[4] == ':' && s[7] == ':') || (s[4] == '-' && s[7] == '-');
    if (!dateSeparators || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':') return std::nullopt;
    const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const auto h = number(11, 2), mi = number(14, 2), se = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !se) return std::nullopt;
    const MediaDate date{*y, *mo, *d, *h, *mi, *se, false};
    if (!isValidMediaDate(date)) return std::nullopt;
    return date;
}

// A date tag: absent (or not text), present but no valid date, a date, or
// damaged (its value lies outside the structure).
struct DateTag {
    bool damaged = false;
    std::optional<MediaDate> date;
};

DateTag dateTag(const TiffView& t, std::uint64_t ifd, std::uint16_t tag) {
    const auto entry = findTag(t, ifd, tag);
    if (!entry || entry->type != kTypeAscii) return {};
    const auto text = t.ascii(entry->at, entry->count);
    if (!text) return {true, std::nullopt};
    return {false, parseExifDate(*text)};
}

std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(s[first])) ++first;
    return s.substr(first);
}

}  // namespace

MediaInfo readTiffExif(ByteReader& r, std::uint64_t tiffStart, std::uint64_t tiffEnd) {
    if (tiffEnd <= tiffStart) return {};
    const auto order = r.bytes(tiffStart, 2);
    if (order.size() != 2) return {};
    bool little = false;
    if (order[0] == 'I' && order[1] == 'I')
        little = true;
    else if (!(order[0] == 'M' && order[1] == 'M'))
        return {};
    const TiffView t(r, tiffStart, tiffEnd, little);
    const auto magic = t.u16(2);
    const auto ifd0 = t.u32(4);
    if (!magic || *magic != 42 || !ifd0) return {};

    if (!ifdFits(t, *ifd0)) return {};

    MediaInfo info;
    if (const auto model = findTag(t, *ifd0, kTagModel); model && model->type == kTypeAscii)
        info.model = trimmed(t.ascii(model->at, model->count).value_or(""));
    // DateTimeOriginal, else DateTime; an Exif IFD or a date value that lies
    // outside the structure is damage, and then neither is trusted (a file
    // cut short must not give its other date).
    if (const auto exif = findTag(t, *ifd0, kTagExifIfd);
        exif && (exif->type == kTypeLong || exif->type == kTypeIfd) && exif->count == 1) {
        const auto exifIfd = t.u32(exif->at + 8);
        if (!exifIfd || !ifdFits(t, *exifIfd)) return info;
        const DateTag original = dateTag(t, *exifIfd, kTagDateTimeOriginal);
        if (original.damaged) return info;
        info.taken = original.date;
    }
    if (!info.taken) {
        const DateTag modified = dateTag(t, *ifd0, kTagDateTime);
        if (!modified.damaged) info.taken = modified.date;
    }
    return info;
}

MediaInfo readJpegExif(ByteReader& r) {
    const auto soi = r.be16(0);
    if (!soi || *soi != 0xFFD8) return {};
    std::uint64_t pos = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        const auto marker = r.be16(pos);
        if (!marker || (*marker >> 8) != 0xFF) return {};
        const std::uint8_t code = *marker & 0xFF;
        if (code == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        // Markers without a length; a scan or the end: no Exif before it.
        if (code == 0xD8 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            pos += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9) return {};
        const auto length = r.be16(pos + 2);
        if (!length || *length < 2) return {};
        const std::uint64_t body = pos + 4;
        const std::uint64_t end = pos + 2 + *length;
        // A segment that runs past what can be read is damaged: nothing in
        // it is trusted.
        if (!r.u8(end - 1)) return {};
        if (code == 0xE1 && *length >= 2 + 6 + 8 && r.matches(body, std::string_view("Exif\0\0", 6))) {
            MediaInfo info = readTiffExif(r, body + 6, end);
            if (info.taken || !info.model.empty()) return info;
        }
        pos = end;
    }
    return {};
}

}  // namespace salvage::formats
