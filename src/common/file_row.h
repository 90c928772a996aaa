#pragma once
// One row of a folder's file list: cells by column position, as the list
// shows them, and the typed entry they were made from. Columns 0-4 are
// visible; the rest are hidden debugging columns. Saving and opening read the
// entry and the row's typed fields, never the cells.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_entry.h"
#include "formats/file_check.h"

namespace salvage::results {

namespace col {
constexpr std::size_t Name = 0, Type = 1, Size = 2, Date = 3, Time = 4;
// Basic Search list.
constexpr std::size_t SelfCluster = 5, ParentCluster = 6, TreeItem = 7, SFN = 8, BasicINDX = 9, BasicFILE_SYS = 10;
// Deep Search and NTFS list.
constexpr std::size_t Sector = 5, ParentMFT = 6, SelfMFT = 7, DeepFILE_SYS = 9, Attr = 10, DeepINDX = 11;
}  // namespace col

constexpr std::size_t kMaxFileColumns = 12;

// The columns one file list holds: the header of each, by position, and the
// positions of the cells the lists place differently. A list is shown and
// printed by its headers; a listing writes those cells where they say.
struct FileListColumns {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // the list has no such cell

    std::vector<std::string> headers;
    std::size_t correction = kNone;       // FAT: the first cluster's correction ("INDX")
    std::size_t fileSystemIndex = kNone;  // Deep Search of FAT: the file system's index ("FILE_SYS")
    std::size_t attributes = kNone;       // FAT: the entry's attribute byte ("attr")
};

// The list of FAT folders in Basic Search.
const FileListColumns& fatListColumns();
// The list of Deep Search and of every exFAT and NTFS folder.
const FileListColumns& entryListColumns();

struct FileRow {
    std::array<std::string, kMaxFileColumns> cells{};
    // The entry is marked deleted on the disk. Not a column of the original
    // list; shown by the front ends as a mark.
    bool deleted = false;
    // A deleted file some of whose clusters the volume marks in use now:
    // newer data took them, and the file cannot come back whole.
    bool overwritten = false;
    // Whether the file's data holds together as its format says, as a save
    // would write it. Filled when a folder is listed for a screen (never by
    // a sweep); a folder row and a listing that checks nothing leave it
    // Unchecked.
    formats::FileCheck check = formats::FileCheck::Unchecked;
    // The entry the row shows, typed: what saving and opening read.
    FileEntry entry;
    // A folder row: the results-tree item it stands for, which selecting or
    // saving the row goes to; 0 (no item) on file rows.
    std::uint64_t folderItem = 0;

    std::string& operator[](std::size_t column) { return cells[column]; }
    const std::string& operator[](std::size_t column) const { return cells[column]; }
    bool isFolder() const { return entry.folder; }
    // The row's state as one value, made from `deleted` and `overwritten`:
    // what the lists mark, beside the file's content `check`.
    EntryState state() const { return entryStateOf(deleted, overwritten); }
    // The text the list shows in `column`: the cell, except a folder row's
    // item column, which is made from `folderItem`.
    std::string shownText(std::size_t column) const;
};

}  // namespace salvage::results
