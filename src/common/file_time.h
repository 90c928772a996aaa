#pragma once
// When an entry says its file was last changed, in the form its volume keeps
// it: a FAT-format date and time (local time; FAT and exFAT, exFAT with a
// 10 ms increment and a UTC offset of its own) or a Windows file time
// (100-nanosecond units since 1601, UTC; NTFS). Text is made from it only
// where a list shows it and where a scanning log stores it.

#include <cstdint>

namespace salvage {

struct FileTime {
    enum class Form : std::uint8_t { None, Fat, Windows };

    Form form = Form::None;
    std::uint16_t fatDate = 0;  // Fat: bits 15-9 year - 1980, 8-5 month, 4-0 day
    std::uint16_t fatTime = 0;  // Fat: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
    // Fat (exFAT): 10 ms units added to fatTime, 0..199 (so the odd seconds
    // too); a larger value is no increment.
    std::uint8_t tenMs = 0;
    // Fat (exFAT): bit 7 set: the date and time are local time at this many
    // 15-minute intervals from UTC, bits 6-0 as a signed 7-bit number. Bit 7
    // clear: the zone is not recorded.
    std::uint8_t utcOffset = 0;
    std::uint64_t windows = 0;  // Windows: the file time (0: none recorded)

    static FileTime fat(std::uint16_t date, std::uint16_t time) {
        return {.form = Form::Fat, .fatDate = date, .fatTime = time};
    }
    static FileTime exfat(std::uint16_t date, std::uint16_t time, std::uint8_t tenMs, std::uint8_t utcOffset) {
        return {.form = Form::Fat, .fatDate = date, .fatTime = time, .tenMs = tenMs, .utcOffset = utcOffset};
    }
    static FileTime windowsTime(std::uint64_t value) { return {.form = Form::Windows, .windows = value}; }

    bool operator==(const FileTime&) const = default;
};

// A moment as a file's modification time takes it: seconds since 1970 (UTC)
// and the nanoseconds after them (0..999,999,999, also before 1970).
struct TimeInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const TimeInstant&) const = default;
};

}  // namespace salvage
