#include "fs/ntfs/file_time.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace salvage::fs::ntfs {
namespace {

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

const char* monthName(unsigned month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : "ERR"; }

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count from 1970-01-01 (valid over the
// whole range of a 64-bit file time, far beyond what std::chrono::year holds).
CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint64_t>(z - era * 146097);
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

std::uint64_t parseFileTime(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::optional<TimeInstant> fileTimeInstant(std::uint64_t fileTime) {
    if (fileTime == 0) return std::nullopt;
    return TimeInstant{static_cast<std::int64_t>(fileTime / 10'000'000) - kSecondsFrom1601To1970,
                       static_cast<std::uint32_t>(fileTime % 10'000'000) * 100};
}

FileTimeText formatFileTime(std::uint64_t fileTime) {
    if (fileTime == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {fmt::format("{:02}-{}-{}", local.tm_mday, monthName(static_cast<unsigned>(local.tm_mon + 1)),
                            local.tm_year + 1900),
                fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec)};
    }
    const auto seconds = static_cast<std::int64_t>(fileTime / 10'000'000) - kSecondsFrom1601To1970;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const CivilDate d = civilFromDays(days);
    return {fmt::format("{:02}-{}-{}", d.day, monthName(d.month), d.year),
            fmt::format("{:02}:{:02}:{:02}", rest / 3600, rest / 60 % 60, rest % 60)};
}

}  // namespace salvage::fs::ntfs
