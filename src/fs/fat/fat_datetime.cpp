/*
 * Converts packed FAT dates and times to text and to seconds since 1970, and reads that text back.
 * Both routes to a timestamp pass through validFields, then part: local time goes through mktime
 * and the system's time zone, UTC through plain calendar arithmetic. The text formatters do not
 * validate, so a damaged stamp still shows something in a list although it yields no timestamp.
 */
#include "fs/fat/fat_datetime.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace salvage::fs {
namespace {

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string formatDayMonthYear(unsigned day, unsigned month, unsigned year) {
    // The packed month has four bits, so 0 and 13 to 15 can arrive here and must not index the
    // table.
    const char* monthText = (month >= 1 && month <= 12) ? kMonths[month - 1] : "ERR";
    return fmt::format("{:02}-{}-{:04}", day, monthText, year);
}

// The month is tested before it indexes kDaysIn. February is allowed 29 days there, and the
// leap-year test then refuses the 29th in ordinary years.
bool validFields(unsigned year, unsigned month, unsigned day, unsigned hours, unsigned minutes, unsigned seconds) {
    static constexpr unsigned kDaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] || hours > 23 || minutes > 59 || seconds > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

std::optional<std::int64_t> localTimestamp(unsigned year, unsigned month, unsigned day, unsigned hours,
                                           unsigned minutes, unsigned seconds) {
    // mktime would quietly normalise bad fields, turning 30 February into a day in March, so they
    // are refused first.
    if (!validFields(year, month, day, hours, minutes, seconds)) return std::nullopt;
    std::tm local{};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hours);
    local.tm_min = static_cast<int>(minutes);
    local.tm_sec = static_cast<int>(seconds);
    // Lets mktime decide whether daylight saving applied on that date; a fixed 0 would put summer
    // stamps an hour off in zones that use it.
    local.tm_isdst = -1;
    const std::time_t seconds1970 = std::mktime(&local);
    if (seconds1970 == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds1970);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end of the year and gives
    // January and February to the year before.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the distance from 1 March of year 0 to
    // 1970-01-01. For 2024-03-05, era 5, yoe 24 and doy 4 give 730485 + 8770 - 719468 = 19787.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A number of exactly `digits` digits at `text`'s start.
std::optional<unsigned> digitsAt(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    unsigned value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + digits, value);
    // from_chars also succeeds on fewer digits, so "4:" is refused by where it stopped.
    if (error != std::errc() || end != first + digits) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> fatTimestamp(std::uint16_t date, std::uint16_t time) {
    if (date == 0) return std::nullopt;
    // 0x5865 and 0x6885 unpack to 2024-03-05 13:04:10. The five-bit seconds field can hold 30 or
    // 31, which double to 60 and 62 and are refused as invalid.
    return localTimestamp(1980u + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
                          (time & 0x1F) * 2u);
}

std::optional<std::int64_t> fatTimestampAsUtc(std::uint16_t date, std::uint16_t time) {
    if (date == 0) return std::nullopt;
    const unsigned year = 1980u + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
    const unsigned hours = time >> 11, minutes = (time >> 5) & 0x3F, seconds = (time & 0x1F) * 2u;
    if (!validFields(year, month, day, hours, minutes, seconds)) return std::nullopt;
    // 2024-03-05 13:04:10 gives 19787 × 86400 + 47050 = 1709643850.
    return daysFromCivil(year, month, day) * 86400 + std::int64_t{hours} * 3600 + minutes * 60 + seconds;
}

std::optional<std::int64_t> fatTimestampFromText(std::string_view date, std::string_view time) {
    // "DD-MON-YYYY" and "HH:MM:SS".
    if (date.size() != 11 || date[2] != '-' || date[6] != '-' || time.size() != 8 || time[2] != ':' || time[5] != ':')
        return std::nullopt;
    // Stays 0 when no name matches, so a date shown with ERR gives no timestamp.
    unsigned month = 0;
    for (unsigned m = 0; m < 12; ++m)
        if (date.substr(3, 3) == kMonths[m]) month = m + 1;
    const auto day = digitsAt(date, 0, 2);
    const auto year = digitsAt(date, 7, 4);
    const auto hours = digitsAt(time, 0, 2);
    const auto minutes = digitsAt(time, 3, 2);
    const auto seconds = digitsAt(time, 6, 2);
    if (month == 0 || !day || !year || !hours || !minutes || !seconds) return std::nullopt;
    return localTimestamp(*year, month, *day, *hours, *minutes, *seconds);
}

std::string formatFatDate(std::uint16_t date) {
    // The text then carries today's date, so reading it back gives a moment where fatTimestamp
    // gives none.
    if (date == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return formatDayMonthYear(static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_mon + 1),
                                  static_cast<unsigned>(local.tm_year + 1900));
    }
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned year = 1980u + (date >> 9);
    return formatDayMonthYear(day, month, year);
}

std::string formatFatTime(std::uint16_t time, std::uint8_t tenMs) {
    const unsigned hours = time >> 11;
    const unsigned minutes = (time >> 5) & 0x3F;
    // A field of 5 with tenMs 150 shows 11 seconds: 10 plus one whole second, the remaining half
    // dropped.
    const unsigned seconds = (time & 0x1F) * 2u + (tenMs <= kMaxTenMs ? tenMs / 100u : 0u);
    return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
}

}  // namespace salvage::fs
