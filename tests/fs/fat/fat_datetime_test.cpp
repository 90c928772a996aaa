#include "fs/fat/fat_datetime.h"

#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>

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
        {packDate(2023, 1, 5), "05-JAN-2023"},
        {packDate(1980, 12, 31), "31-DEC-1980"},
        {packDate(2107, 6, 15), "15-JUN-2107"},
        {packDate(2020, 13, 1), "01-ERR-2020"},  // month 13
        {packDate(2020, 0, 1), "01-ERR-2020"},   // month 0
        {packDate(2020, 2, 0), "00-FEB-2020"},   // day 0 is kept as stored
    };
    for (const auto& c : cases) EXPECT_EQ(formatFatDate(c.date), c.text) << c.date;
}

TEST(FatDateTime, ZeroDateIsToday) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    EXPECT_EQ(formatFatDate(0), fmt::format("{:02}-{}-{}", local.tm_mday, months[local.tm_mon], local.tm_year + 1900));
}

TEST(FatDateTime, FormatsTimes) {
    EXPECT_EQ(formatFatTime(0), "00:00:00");
    EXPECT_EQ(formatFatTime(static_cast<std::uint16_t>((13 << 11) | (7 << 5) | 29)), "13:07:58");
    EXPECT_EQ(formatFatTime(0xFFFF), "31:63:62");  // out of range parts are shown, the decoder rejects them
}

}  // namespace
}  // namespace salvage::fs
