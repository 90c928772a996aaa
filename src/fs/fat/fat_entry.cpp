/*
 * Turns one raw 32-byte directory slot into a usable entry, or into nothing when its bytes do not
 * look like a real one. decodeFatEntry drives the work: the end mark, dot entries and attribute
 * filter come first, then the short name, the long name and the date and time checks. The long
 * name has to be assembled before the short name is judged, because its presence relaxes the
 * character rules. The shown name then comes from the long name reconciled with the short
 * extension, or from the 8.3 name with its case flags. Nothing is kept between calls.
 */
#include "fs/fat/fat_entry.h"

#include <array>
#include <ctime>
#include <utility>

#include "common/bytes.h"
#include "fs/fat/text_codecs.h"

namespace salvage::fs {
namespace {

// Offsets inside a 32-byte entry.
constexpr std::size_t kNameOffset = 0, kNameLength = 8;
constexpr std::size_t kExtOffset = 8, kExtLength = 3;
constexpr std::size_t kAttrOffset = 11;
constexpr std::size_t kHighClusterOffset = 20;
constexpr std::size_t kTimeOffset = 22;
constexpr std::size_t kDateOffset = 24;
constexpr std::size_t kLowClusterOffset = 26;
constexpr std::size_t kSizeOffset = 28;
constexpr std::uint8_t kReservedAttrBits = 0xC0;

// Long-name part: order byte, then 13 UTF-16 units in three runs.
constexpr std::size_t kLongNameOrderOffset = 0;
// Each pair is a byte offset and a count of units: bytes 1–10, 14–25 and 28–31. The gaps hold
// other fields, among them the attribute byte at 11 that marks the slot as a name part.
constexpr std::array<std::pair<std::size_t, std::size_t>, 3> kLongNameRuns = {{{1, 5}, {14, 6}, {28, 2}}};
constexpr std::uint8_t kLastPartFlag = 0x40;
constexpr std::size_t kMaxLongNameParts = 20;  // 20 × 13 units cover the 255-character limit
constexpr std::size_t kMaxLongNameUnits = 256;

static_assert(kFatEntrySize * kFatEntriesPerSector == kSectorSize);
static_assert(kSizeOffset + 4 == kFatEntrySize);

int currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

// The code points of a space-padded name field with every space removed.
std::u32string fieldCodePoints(const std::uint8_t* bytes, std::size_t length) {
    std::u32string out;
    // Spaces inside the field are dropped as well as the padding, so "A B" becomes "AB".
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != ' ') out.push_back(windows1252ToCodePoint(bytes[i]));
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

// Byte 3 is a space in both "." and "..", so one test covers the two.
bool isDotEntry(const std::uint8_t* e) { return e[0] == '.' && e[3] == ' '; }

bool attributeFitsFilter(std::uint8_t attr, std::uint32_t size, const EntryFilter& filter) {
    if (attr == fat_attr::LongName) return false;
    if (filter.filesOnly && !filter.foldersOnly) {
        // A file is any entry that names neither a folder nor the volume and
        // leaves the two reserved bits clear: read-only, hidden, system and
        // archive combine freely (desktop.ini, Thumbs.db, files from a CD).
        if (attr & (fat_attr::VolumeLabel | fat_attr::Directory | kReservedAttrBits)) return false;
        // A 32-bit size can never exceed a limit of 2^32 or more, so such a limit lets every size
        // through.
        return filter.byteLimit >= (std::uint64_t{1} << 32) || size <= filter.byteLimit;
    }
    if (attr > fat_attr::Archive) return false;
    if (filter.foldersOnly && !(attr & fat_attr::Directory)) return false;
    return true;
}

// Entry byte 12: the 8.3 base or extension was all lower case when written,
// and is shown so when no long name stands in front of the entry.
constexpr std::size_t kCaseFlagsOffset = 12;
constexpr std::uint8_t kLowerCaseBase = 0x08, kLowerCaseExtension = 0x10;

char32_t lowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // Capitals lie 0x20 below their small letters here, so 0xC9 (É) becomes 0xE9 (é). 0xD7 is the
    // multiplication sign and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
    return c;
}

std::u32string lowered(std::u32string text) {
    for (char32_t& c : text) c = lowerCodePoint(c);
    return text;
}

}  // namespace

bool isPlausibleFatDate(std::uint16_t date, int year) {
    if (date == 0) return true;  // shown as today
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const int entryYear = 1980 + (date >> 9);
    // This is a filter against random bytes, not a calendar: 30 February passes here, and
    // fatTimestamp later gives no value for it.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && entryYear <= year;
}

bool isPlausibleFatTime(std::uint16_t time) {
    const unsigned hours = time >> 11;
    const unsigned minutes = (time >> 5) & 0x3F;
    const unsigned seconds = (time & 0x1F) * 2u;
    // The bit fields can hold up to 31 hours, 63 minutes and 62 seconds, so the limits do reject
    // something. Hour 24 and a value of 60 still pass.
    return hours < 25 && minutes < 61 && seconds < 61;
}

bool isValidShortName(std::u32string_view base, std::u32string_view extension, bool hasLongName) {
    auto forbidden = [hasLongName](char32_t c) {
        if (c >= 1 && c <= 31) return true;
        if (c >= 128 && c <= 255) return !hasLongName;
        switch (c) {
            case U'"': case U'\\': case U'/': case U'?': case U'*': case U'<': case U'>': case U'|': case U':':
                return true;
            default:
                return false;
        }
    };
    for (char32_t c : base)
        if (forbidden(c)) return false;
    if (extension.empty()) return true;
    bool allDigits = true;
    for (char32_t c : extension) {
        if (!isAsciiLetterOrDigit(c) && !(hasLongName && c >= 128)) return false;
        if (c < U'0' || c > U'9') allDigits = false;
    }
    // "MP3" passes and "001" does not: one letter in the extension is enough.
    return !allDigits;
}

std::string applyShortExtension(std::string longName, std::string_view shortExtension) {
    if (shortExtension.empty()) return longName;
    const auto dot = longName.rfind('.');
    if (dot == std::string::npos) {
        longName += '.';
        longName += shortExtension;
        return longName;
    }
    // This is a view into longName, so the comparison must be finished before the resize below
    // changes the string.
    const std::string_view longExtension = std::string_view(longName).substr(dot + 1);
    if (startsWithIgnoringCase(longExtension, shortExtension)) return longName;
    longName.resize(dot + 1);
    for (char c : shortExtension) longName += asciiLower(c);
    return longName;
}

// Name parts are stored in reverse, the first 13 characters directly in front of the 8.3 entry.
// Walking backwards therefore yields the text in reading order and units are simply appended.
std::string assembleLongName(SectorSpan sector, std::size_t entryOffset, std::uint64_t sectorNumber,
                             const SectorFetch& fetch) {
    if (entryOffset >= kSectorSize || entryOffset % kFatEntrySize != 0) return {};
    // Holds the sector fetched last. `current` points either at the caller's sector or at this
    // buffer, which every further step back overwrites.
    std::array<std::uint8_t, kSectorSize> earlier{};
    const std::uint8_t* current = sector.data();
    std::size_t offset = entryOffset;
    std::uint64_t currentSector = sectorNumber;
    std::u16string units;

    for (std::size_t position = 1; position <= kMaxLongNameParts; ++position) {
        // The walk stands at the start of a sector, so the next part back is the last slot of the
        // preceding one. Without a fetch, or when it fails, the name keeps the parts gathered so
        // far.
        if (offset == 0) {
            if (!fetch || currentSector == 0 ||
                !fetch(currentSector - 1, std::span<std::uint8_t, kSectorSize>(earlier)))
                break;
            --currentSector;
            current = earlier.data();
            offset = kSectorSize;
        }
        offset -= kFatEntrySize;
        const std::uint8_t* e = current + offset;
        if (e[kAttrOffset] != fat_attr::LongName) break;
        for (const auto& [start, count] : kLongNameRuns) {
            for (std::size_t i = 0; i < count; ++i) {
                const auto unit = static_cast<char16_t>(le16(e, start + 2 * i));
                // A zero unit ends a name and 0xFFFF fills the rest of its last part; neither
                // belongs to the text.
                if (unit != 0x0000 && unit != 0xFFFF) units.push_back(unit);
            }
        }
        if (units.size() >= kMaxLongNameUnits) {
            units.resize(kMaxLongNameUnits);
            break;
        }
        // The part holding the end of the name carries 0x40 plus its number: a 30-character name
        // has three parts and ends at 0x43. In deleted parts 0xE5 has replaced this byte, so there
        // the walk runs on until a slot that is not a name part, or a limit, stops it.
        if (e[kLongNameOrderOffset] == kLastPartFlag + position) break;
    }
    // Converting only after all parts are joined keeps a surrogate pair whole when it is split
    // between two parts.
    return utf16ToUtf8(units);
}

DecodedEntry decodeFatEntry(SectorSpan sector, unsigned index, std::uint64_t sectorNumber, const EntryFilter& filter,
                            const SectorFetch& fetch) {
    DecodedEntry out;
    if (index >= kFatEntriesPerSector) return out;
    const std::size_t entryOffset = static_cast<std::size_t>(index) * kFatEntrySize;
    const std::uint8_t* e = sector.data() + entryOffset;
    if (e[0] == 0x00) {
        out.endOfDirectory = true;
        return out;
    }
    const std::uint8_t attr = e[kAttrOffset];
    const std::uint32_t size = le32(e, kSizeOffset);
    // These tests need only the slot itself, so rejected slots never cause the long-name walk and
    // its possible sector reads.
    if (isDotEntry(e) || !attributeFitsFilter(attr, size, filter)) return out;

    const bool deleted = e[0] == kFatDeletedMark;
    std::u32string base = fieldCodePoints(e + kNameOffset, kNameLength);
    // The mark 0xE5 is not a space, so it is still the first character here. It must be replaced
    // before the validity check, since it converts to a character in 128..255 and would get every
    // deleted entry without a long name refused.
    if (deleted && !base.empty()) base[0] = U'_';
    const std::u32string extension = fieldCodePoints(e + kExtOffset, kExtLength);
    std::string longName = assembleLongName(sector, entryOffset, sectorNumber, fetch);
    if (!isValidShortName(base, extension, !longName.empty())) return out;

    const std::uint16_t date = le16(e, kDateOffset);
    const std::uint16_t time = le16(e, kTimeOffset);
    if (!isPlausibleFatDate(date, currentYear()) || !isPlausibleFatTime(time)) return out;

    FatEntry entry;
    entry.shortName = toUtf8(base);
    const std::string shortExtension = toUtf8(extension);
    if (!extension.empty()) entry.shortName += '.' + shortExtension;
    entry.deleted = deleted;
    entry.attr = attr;
    // Halves 0x0001 and 0x0005 give cluster 65541. A high half of zero is kept as it is; the
    // folder listing decides whether to correct it.
    entry.firstCluster = (static_cast<std::uint32_t>(le16(e, kHighClusterOffset)) << 16) | le16(e, kLowClusterOffset);
    entry.size = size;
    entry.date = date;
    entry.time = time;

    if (longName.empty()) {
        // The two flags act separately: README.TXT is shown as readme.TXT with 0x08 and as
        // readme.txt with 0x18. The short name keeps its stored case.
        const std::uint8_t caseFlags = e[kCaseFlagsOffset];
        const std::u32string shownBase = (caseFlags & kLowerCaseBase) ? lowered(base) : base;
        const std::u32string shownExtension = (caseFlags & kLowerCaseExtension) ? lowered(extension) : extension;
        entry.displayName = toUtf8(shownBase);
        if (!shownExtension.empty()) entry.displayName += '.' + toUtf8(shownExtension);
    } else {
        entry.displayName = applyShortExtension(std::move(longName), shortExtension);
    }
    // The entry is set only here, so every earlier return leaves it empty and the caller skips the
    // slot.
    out.entry = std::move(entry);
    return out;
}

}  // namespace salvage::fs
