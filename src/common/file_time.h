#pragma once
// When an entry says its file was last changed, in the form its volume keeps
// it: a FAT-format date and time (local time; FAT and exFAT) or a Windows
// file time (100-nanosecond units since 1601, UTC; NTFS). Text is made from
// it only where a list shows it and where a scanning log stores it.

#include <cstdint>

namespace salvage {

struct FileTime {
    enum class Form : std::uint8_t { None, Fat, Windows };

    Form form = Form::None;
    std::uint16_t fatDate = 0;  // Fat: bits 15-9 year - 1980, 8-5 month, 4-0 day
    std::uint16_t fatTime = 0;  // Fat: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
    std::uint64_t windows = 0;  // Windows: the file time (0: none recorded)

    static FileTime fat(std::uint16_t date, std::uint16_t time) { return {Form::Fat, date, time, 0}; }
    static FileTime windowsTime(std::uint64_t value) { return {Form::Windows, 0, 0, value}; }

    bool operator==(const FileTime&) const = default;
};

}  // namespace salvage
