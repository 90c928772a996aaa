#include "fs/fat/fat_datetime.h"

#include <ctime>

#include <fmt/format.h>

namespace salvage::fs {
namespace {

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string formatDayMonthYear(unsigned day, unsigned month, unsigned year) {
    const char* monthText = (month >= 1 && month <= 12) ? kMonths[month - 1] : "ERR";
    return fmt::format("{:02}-{}-{:04}", day, monthText, year);
}

}  // namespace

std::string formatFatDate(std::uint16_t date) {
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

std::string formatFatTime(std::uint16_t time) {
    const unsigned hours = time >> 11;
    const unsigned minutes = (time >> 5) & 0x3F;
    const unsigned seconds = (time & 0x1F) * 2u;
    return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
}

}  // namespace salvage::fs
