#pragma once
// Recorded times as numbers and as the texts that show and store them.
//
// A scanning log keeps an EntryRecord's time in three texts: "dateTime",
// "date" and "time". exFAT records keep the FAT-format date and time there
// ("05-MAR-202413:04:10", "22629", "26117"); NTFS records keep a Windows
// file time as decimal text in "dateTime" and leave the others empty, except
// that "date" holds "1" for a file found only in an index record.

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_time.h"
#include "common/records.h"

namespace salvage::fs {

// Seconds since 1970 (UTC) of a recorded time, for the saved file: a FAT
// date and time read as local time (none for the zero date and for fields
// no calendar has), a Windows file time as UTC (none for 0).
std::optional<std::int64_t> fileTimeSeconds(const FileTime& time);

// The three texts of a record's time as a scanning log stores them: those
// it was loaded with when its time did not read back from them exactly,
// else the texts of its typed time.
results::EntryTimeTexts entryTimeTexts(const results::EntryRecord& record);

// Sets a record's time, and its index-record mark, from the three texts of
// a scanning log. Texts that the typed time would not give back exactly (a
// log written elsewhere, a zero FAT date whose text was the day of the scan)
// are kept with the record and written back unchanged.
void setEntryTimeFromTexts(results::EntryRecord& record, results::EntryTimeTexts texts);

}  // namespace salvage::fs
