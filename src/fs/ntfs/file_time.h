#pragma once
// Windows file times (100-nanosecond units since 1 January 1601, UTC) as the
// NTFS file list shows them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_time.h"

namespace salvage::fs::ntfs {

struct FileTimeText {
    std::string date;  // "DD-MON-YYYY", month JAN..DEC
    std::string time;  // "HH:MM:SS"
};

// UTC, no conversion to local time. The value 0 gives the current local date
// and time.
FileTimeText formatFileTime(std::uint64_t fileTime);

// The decimal text a record keeps a file time in; 0 when it is not one.
std::uint64_t parseFileTime(std::string_view text);

// The moment of a file time, to the 100 ns; none for 0 (no time recorded).
std::optional<TimeInstant> fileTimeInstant(std::uint64_t fileTime);

}  // namespace salvage::fs::ntfs
