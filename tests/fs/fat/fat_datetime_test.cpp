#include "fs/fat/fat_datetime.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace salvage::fs {
namespace {

constexpr std::uint16_t packDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

TEST(FatDateTime, FormatsDates) {
    struct Case {
        std::uint16_t date;
        const char* text;
    };
    const Case cases[] = {
        {packDate(2023, 1, 5), "05-JAN-2023"},  {packDate(1980, 12, 31), "31-DEC-1980"},
        {packDate(2107, 6, 15), "15-JUN-2107"}, {packDate(2020, 13, 1), "01-ERR-2020"},  // month 13
        {packDate(2020, 0, 1), "01-ERR-2020"},                                           // month 0
        {packDate(2020, 2, 0), "00-FEB-2020"},                                           // day 0 is kept as stored
    };
    for (const auto& c : cases) EXPECT_EQ(formatFatDate(c.date), c.text) << c.date;
}

TEST(FatDateTime, ZeroDateIsToday) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    EXPECT_EQ(formatFatDate(0), fmt::format("{:02}-{}-{}", local.tm_mday, months[local.tm_mon], local.tm_year + 1900));
}

TEST(FatDateTime, FormatsTimes) {
    EXPECT_EQ(formatFatTime(0), "00:00:00");
    EXPECT_EQ(formatFatTime(static_cast<std::uint16_t>((13 << 11) | (7 << 5) | 29)), "13:07:58");
    EXPECT_EQ(formatFatTime(0xFFFF), "31:63:62");  // out of range parts are shown, the decoder rejects them
}

// The times given to saved files: a stamp is read as local time; fields no
// calendar has give none, and so does the text form of them.
TEST(FatDateTime, TimestampsOfStampsAndTheirTexts) {
    const char* savedZone = std::getenv("TZ");
    const std::string keep = savedZone ? savedZone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    constexpr auto packTime = [](unsigned h, unsigned m, unsigned s) {
        return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
    };
    struct Case {
        std::uint16_t date, time;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {packDate(2023, 11, 14), packTime(22, 13, 20), 1700000000},
        {packDate(1980, 1, 1), 0, 315532800},
        {packDate(2024, 2, 29), packTime(12, 0, 0), 1709208000},  // leap day
        {0, packTime(12, 0, 0), std::nullopt},                    // no date recorded
        {packDate(2023, 2, 29), 0, std::nullopt},                 // not a leap year
        {packDate(2020, 13, 1), 0, std::nullopt},
        {packDate(2020, 4, 31), 0, std::nullopt},
        {packDate(2020, 4, 0), 0, std::nullopt},
        {packDate(2020, 4, 1), packTime(24, 0, 0), std::nullopt},
        {packDate(2020, 4, 1), packTime(1, 60, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:#06x} {:#06x}", c.date, c.time));
        EXPECT_EQ(fatTimestamp(c.date, c.time), c.seconds);
        if (c.date != 0) {
            EXPECT_EQ(fatTimestampFromText(formatFatDate(c.date), formatFatTime(c.time)), c.seconds);
        }
    }
    for (const auto& [date, time] : std::vector<std::pair<std::string, std::string>>{{"14-NOV-23", "22:13:20"},
                                                                                     {"14-Nov-2023", "22:13:20"},
                                                                                     {"14-NOV-2023", "22:13"},
                                                                                     {"", ""},
                                                                                     {"1x-NOV-2023", "22:13:20"}}) {
        EXPECT_EQ(fatTimestampFromText(date, time), std::nullopt) << date << " " << time;
    }

    if (savedZone)
        ::setenv("TZ", keep.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace salvage::fs
