#pragma once
// When a folder last changed, as DirRecord and FolderNode keep it: in the two
// numbers a scanning log stores for every folder, "date" and "time".
//   FAT:   the FAT-format date and time of the folder's entry, each in the
//          low 16 bits.
//   exFAT: the FAT-format date and time of the entry set's last-modified
//          stamp, with its 10 ms increment in bits 16-23 of "time" and its
//          UTC offset field in bits 24-31.
//   NTFS:  "date" holds the modification time of the standard information
//          attribute, a Windows file time; "time" is 0.

#include <cstdint>

#include "common/file_system_kind.h"
#include "common/file_time.h"

namespace salvage::fs {

struct FolderTimeFields {
    std::uint64_t date = 0;
    std::uint64_t time = 0;
};

// The two numbers of a folder's time.
FolderTimeFields folderTimeFields(const FileTime& time);

// The time the two numbers of a folder of `kind` stand for.
FileTime folderTime(FileSystemKind kind, std::uint64_t date, std::uint64_t time);

}  // namespace salvage::fs
