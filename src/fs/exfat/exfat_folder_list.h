#pragma once
// The file list of an exFAT folder, built from the EntryRecords the scan
// collected; NTFS listings (fs/ntfs/ntfs_folder_list.h) share the row rules.

#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/file_row.h"
#include "common/records.h"
#include "fs/folder_list_hooks.h"

namespace salvage::fs::exfat {

// Appends a row for each record (those of one folder, in EntryVector order)
// to `rows`: the name trimmed; a file Deep Search took from an index record
// (`date` "1") passed over when a non-folder row of that name is listed
// already; columns of the Deep Search / NTFS list. The date and time texts
// come from `dateTime` (the time text is its last 8 characters). Stops when
// the hooks report a cancel.
void listExfatFolder(std::span<const results::EntryRecord> records, std::vector<results::FileRow>& rows,
                     const FolderListHooks& hooks = {});

namespace detail {
// The shared row rules; `date` and `time` are the texts to show.
class FolderRowWriter {
public:
    FolderRowWriter(std::vector<results::FileRow>& rows, const FolderListHooks& hooks);
    // False when the record is passed over as an index-record duplicate.
    bool add(const results::EntryRecord& record, const std::string& name, const std::string& date,
             const std::string& time, std::optional<std::int64_t> modifiedTime);

private:
    std::vector<results::FileRow>& rows_;
    const FolderListHooks& hooks_;
    std::unordered_set<std::string> fileNames_;  // names of the non-folder rows
};
std::string trimSpaces(const std::string& s);
}  // namespace detail

}  // namespace salvage::fs::exfat
