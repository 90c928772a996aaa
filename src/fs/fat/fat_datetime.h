#pragma once
// Text forms of the FAT-format date and time, as the file lists show them.
// Also used by the exFAT and NTFS listings, which keep FAT-format stamps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvage::fs {

// "DD-MON-YYYY": day in two digits, the month as JAN..DEC (ERR outside 1..12),
// year 1980 + bits 15-9. A zero date stands for today's date.
std::string formatFatDate(std::uint16_t date);

// The largest 10 ms increment exFAT adds to a FAT-format time (1.99 s); a
// field above it adds nothing.
constexpr std::uint8_t kMaxTenMs = 199;

// "HH:MM:SS": hours bits 15-11, minutes bits 10-5, seconds 2 × bits 4-0, plus
// the whole second of an exFAT 10 ms increment of 100 or more.
std::string formatFatTime(std::uint16_t time, std::uint8_t tenMs = 0);

// The moment a FAT-format date and time name, in seconds since 1970 (UTC),
// reading them as local time as the volumes record them. None for the zero
// date and for fields no calendar has (month 13, hour 25, 30 February).
std::optional<std::int64_t> fatTimestamp(std::uint16_t date, std::uint16_t time);

// The same fields read as UTC (exFAT stamps that record their zone are
// shifted from there).
std::optional<std::int64_t> fatTimestampAsUtc(std::uint16_t date, std::uint16_t time);

// The same for the texts formatFatDate and formatFatTime give
// ("05-MAR-2024", "13:04:10").
std::optional<std::int64_t> fatTimestampFromText(std::string_view date, std::string_view time);

}  // namespace salvage::fs
