#pragma once
// A recorded time as two numbers, "date" and "time": the form in which the
// results tree (FolderNode, DirRecord) keeps a folder's time, and in which a
// scanning log stores a folder's time and an exFAT file's date and time.
//   FAT:   the FAT-format date and time, each in the low 16 bits.
//   exFAT: the same, with the 10 ms increment in bits 16-23 of "time" and
//          the UTC offset field in bits 24-31 (both 0 in a time that has
//          neither, which is then a plain FAT time).
//   NTFS:  "date" holds the Windows file time; "time" is 0.

#include <cstdint>

#include "common/file_system_kind.h"
#include "common/file_time.h"

namespace salvage::fs {

struct TimeFields {
    std::uint64_t date = 0;
    std::uint64_t time = 0;
};

// The two numbers of a time.
TimeFields timeFields(const FileTime& time);

// The time the two numbers of a folder or file of `kind` stand for.
FileTime timeFromFields(FileSystemKind kind, std::uint64_t date, std::uint64_t time);

}  // namespace salvage::fs
