#pragma once
// The records in which searches collect what they find: directories
// (DirRecord), root folder entries (RootEntryRecord), exFAT and NTFS files
// (EntryRecord), and the rows of a folder's file list (FileRow).

#include <cstdint>
#include <memory>
#include <string>

#include "common/file_time.h"

namespace salvage::results {

// Self number reserved for the folder of lost directories.
constexpr std::uint64_t kMiscellaneousSelf = 0x0FFFFFFF;
inline constexpr const char* kMiscellaneousName = "KVR_Miscellaneous";
// Self number of the folders of files found by their signatures (Deep
// Search): they have no directory on the disk.
constexpr std::uint64_t kSignatureFilesSelf = 0x0FFFFFFE;
inline constexpr const char* kSignatureFilesName = "Files found by their signatures";

struct DirRecord {
    std::string Name;          // empty until a name is known
    std::uint64_t Sector = 0;  // where the directory was found
    std::uint64_t self = 0;
    std::uint64_t parent = 0;  // 0 (FAT) or 5 (exFAT, NTFS) mean the root
    // When the folder last changed, in the two numbers fs/time_fields.h
    // describes (FAT: its entry's FAT-format date and time).
    std::uint64_t date = 0;
    std::uint64_t time = 0;
    std::uint64_t size = 0;
    std::uint8_t attr = 0;
    std::string sysID;
    std::string Type;
    bool Deleted = false;
    std::uint64_t Cluster0Start = 0;
    std::uint64_t File_Count = 0;
    bool placed = false;  // hung into the results tree; skipped by later steps
};

struct RootEntryRecord {
    std::uint32_t Self = 0;
    std::string Name;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint64_t Sector = 0;
    // The entry is marked deleted; the folder it names inherits the mark.
    bool Deleted = false;
    // Deep Search: Cluster0Start of the file system whose root held the
    // entry; 0 in Basic Search.
    std::uint64_t Cluster0Start = 0;
};

// The three texts a scanning log keeps an EntryRecord's time in.
struct EntryTimeTexts {
    std::string dateTime;
    std::string date;
    std::string time;
    bool operator==(const EntryTimeTexts&) const = default;
};

struct EntryRecord {
    std::string name;
    std::uint64_t parent = 0;
    std::uint64_t sector = 0;
    std::uint64_t size = 0;
    // When the file last changed: exFAT: the entry set's last-modified time;
    // NTFS: the modification time of the standard information attribute.
    FileTime modified;
    // The entry set or MFT record is marked deleted (shown as a mark in the
    // file list; not a column of the original record).
    bool deleted = false;
    // exFAT: the stream extension says the data is contiguous and the FAT
    // holds no chain for it (NoFatChain).
    bool noFatChain = false;
    // NTFS (Deep Search): found only in an index record; a second finding of
    // a file already taken from its own MFT record.
    bool fromIndexRecord = false;
    // The time texts of a loaded scanning log when `modified` does not give
    // them back exactly (fs/entry_time_text.h); written back unchanged.
    std::shared_ptr<const EntryTimeTexts> logTimeTexts;
};

}  // namespace salvage::results
