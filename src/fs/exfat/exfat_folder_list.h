#pragma once
// The file list of an exFAT folder, built from the EntryRecords the scan
// collected.

#include <span>
#include <vector>

#include "common/file_row.h"
#include "common/records.h"
#include "fs/folder_list_hooks.h"

namespace salvage::fs::exfat {

// Appends a row for each record (those of one folder, in EntryVector order)
// to `rows`: the name trimmed; a file Deep Search took from an index record
// passed over when a non-folder row of that name is listed already; columns
// of the Deep Search / NTFS list. The date and time texts are those of the
// record's time as a scanning log stores it (the time text is its last 8
// characters). Stops when the hooks report a cancel.
void listExfatFolder(std::span<const results::EntryRecord> records, std::vector<results::FileRow>& rows,
                     const FolderListHooks& hooks = {});

}  // namespace salvage::fs::exfat
