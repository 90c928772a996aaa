#pragma once
// Windows file times (100-nanosecond units since 1 January 1601, UTC) as the
// NTFS file list shows them.

#include <cstdint>
#include <string>

namespace salvage::fs::ntfs {

struct FileTimeText {
    std::string date;  // "DD-MON-YYYY", month JAN..DEC
    std::string time;  // "HH:MM:SS"
};

// UTC, no conversion to local time. The value 0 gives the current local date
// and time.
FileTimeText formatFileTime(std::uint64_t fileTime);

}  // namespace salvage::fs::ntfs
