#pragma once
// The rows of the Deep Search / NTFS file list for exFAT and NTFS file
// records: the columns both listings show, with the typed entry beside them.

#include <string>
#include <unordered_set>
#include <vector>

#include "common/file_row.h"
#include "common/records.h"
#include "fs/folder_list_hooks.h"

namespace salvage::fs {

class EntryRowWriter {
public:
    EntryRowWriter(std::vector<results::FileRow>& rows, const FolderListHooks& hooks);
    // Adds the row of `record` under `name` with `date` and `time` as the
    // texts to show. A file found only in an index record is passed over
    // (false) when a non-folder row of that name is listed already.
    bool add(const results::EntryRecord& record, const std::string& name, const std::string& date,
             const std::string& time);

private:
    std::vector<results::FileRow>& rows_;
    const FolderListHooks& hooks_;
    std::unordered_set<std::string> fileNames_;  // names of the non-folder rows
};

// `s` without leading and trailing spaces.
std::string trimSpaces(const std::string& s);

}  // namespace salvage::fs
