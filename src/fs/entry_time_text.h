#pragma once
// Recorded times as numbers and as the texts that show and store them.
//
// A scanning log keeps an EntryRecord's time in three texts: "dateTime",
// "date" and "time". exFAT records keep the date and time there as text to
// the second (the odd seconds of the 10 ms increment included) and as the
// two numbers of fs/time_fields.h in decimal ("05-MAR-202413:04:11",
// "22629", "2523162117": FAT time 26117, increment 100, offset +5:30; a
// time without increment and offset is the plain FAT time). NTFS records
// keep a Windows file time as decimal text in "dateTime" and leave the
// others empty, except that "date" holds "1" for a file found only in an
// index record.

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_time.h"
#include "common/records.h"

namespace salvage::fs {

// Minutes east of UTC that an exFAT UTC offset field records; none when its
// bit 7 is clear (no zone recorded).
std::optional<int> utcOffsetMinutes(std::uint8_t field);

// The moment a recorded time names, for the saved file: a FAT date and time
// with its 10 ms increment, read as local time at its recorded UTC offset or,
// without one, at the zone of this machine (none for the zero date and for
// fields no calendar has); a Windows file time as UTC (none for 0).
std::optional<TimeInstant> fileTimeInstant(const FileTime& time);

// The "Date" and "Time" texts a file list shows for a recorded time: FAT
// dates and times as the volume keeps them (exFAT's odd seconds included),
// file times in UTC; no time gives the current date and time.
struct ListedTime {
    std::string date;
    std::string time;
};
ListedTime listedTime(const FileTime& time);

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
