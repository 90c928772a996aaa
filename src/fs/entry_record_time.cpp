#include "fs/entry_record_time.h"

#include <string_view>

#include "fs/fat/fat_datetime.h"
#include "fs/ntfs/file_time.h"

namespace salvage::fs {

std::optional<std::int64_t> entryRecordTime(const results::EntryRecord& record, bool ntfs) {
    if (ntfs) return ntfs::fileTimeSeconds(ntfs::parseFileTime(record.dateTime));
    // "DD-MON-YYYYHH:MM:SS": the date text followed by the time text.
    const std::string_view text = record.dateTime;
    if (text.size() < 8) return std::nullopt;
    return fatTimestampFromText(text.substr(0, text.size() - 8), text.substr(text.size() - 8));
}

}  // namespace salvage::fs
