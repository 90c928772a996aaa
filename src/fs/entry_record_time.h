#pragma once
// The modification time an exFAT or NTFS entry record carries, for giving
// it to the saved file.

#include <cstdint>
#include <optional>

#include "common/records.h"

namespace salvage::fs {

// Seconds since 1970 (UTC). NTFS records keep a file time as decimal text
// (UTC); exFAT records keep the date and time texts of the file list (local
// time, as the volume records it). None when the record has no usable time.
std::optional<std::int64_t> entryRecordTime(const results::EntryRecord& record, bool ntfs);

}  // namespace salvage::fs
