/*
 * Picks the metadata reader for a file from its first 12 bytes, and holds the calendar arithmetic
 * for the dates. Dates counted in seconds are turned into fields without a range check, which
 * isValidMediaDate() provides.
 */
#include "formats/media_date.h"

#include <fmt/format.h>

#include <string_view>

namespace salvage::formats {

namespace {

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};

}  // namespace

bool isValidMediaDate(const MediaDate& d) {
    // Must come before the day test, since daysIn() uses the month as an array index.
    if (d.year < 1900 || d.year > 2199 || d.month < 1 || d.month > 12) return false;
    if (d.day < 1 || d.day > daysIn(d.year, d.month)) return false;
    return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

std::string mediaDateText(const MediaDate& d) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour, d.minute, d.second);
}

// Takes whole days off year by year, then month by month. 31622400 seconds are 366 days, the
// length of the leap year 1904, which leaves day 0 of 1905: 1905-01-01.
MediaDate dateFrom1904(std::uint64_t seconds) {
    MediaDate d;
    d.utc = true;
    std::uint64_t days = seconds / 86400;
    const auto rest = static_cast<int>(seconds % 86400);
    d.hour = rest / 3600;
    d.minute = rest / 60 % 60;
    d.second = rest % 60;
    // Whole years, then months; the loop is bounded by the year range a
    // valid date can have (anything later is no date anyway).
    int year = 1904;
    while (year < 10000) {
        const std::uint64_t inYear = isLeap(year) ? 366 : 365;
        if (days < inYear) break;
        days -= inYear;
        ++year;
    }
    d.year = year;
    int month = 1;
    while (month < 12 && days >= static_cast<std::uint64_t>(daysIn(year, month))) {
        days -= static_cast<std::uint64_t>(daysIn(year, month));
        ++month;
    }
    d.month = month;
    // days counts from 0 here. After the stop at year 10000 it may be far too large, but
    // isValidMediaDate() refuses that year.
    d.day = static_cast<int>(days) + 1;
    return d;
}

MediaInfo readMediaInfo(ByteSource& source, std::uint64_t size) {
    ByteReader r(source, size);
    const auto head = r.bytes(0, 12);
    // Makes the fixed indices below valid; a shorter file gives an empty result.
    if (head.size() < 12) return {};
    if (head[0] == 0xFF && head[1] == 0xD8) return readJpegExif(r);
    // The number 42 follows the byte order mark, in the order that mark names.
    if ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
        (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))
        return readTiffExif(r, 0, size);
    if (r.matches(0, kPngSignature)) return {readPngTime(r), {}};
    // An ISO base media file starts with a box: "ftyp", or in older
    // QuickTime files "moov", "mdat", "wide", "free" or "skip".
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    // The type is at bytes 4 to 7, after the box's 32-bit size.
    if (type == "ftyp" || type == "moov" || type == "mdat" || type == "wide" || type == "free" || type == "skip")
        return {readMovieCreation(r), {}};
    return {};
}

}  // namespace salvage::formats
