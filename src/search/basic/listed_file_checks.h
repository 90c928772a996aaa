#pragma once
// The check of each file a folder listing shows: its data as a save would
// write it, through the volume it was read from, against its format's rules.
// Done when a folder is listed for a screen, never during a sweep; a file
// checked in an earlier listing of the same results is not read again.

#include <vector>

#include "common/file_row.h"
#include "fs/folder_list_hooks.h"
#include "search/basic/basic_search.h"

namespace salvage::search {

// Fills `check` of every file row (folders stay Unchecked). A cancel ends
// the work; rows not reached stay Unchecked and nothing of them is kept.
void checkListedFiles(storage::SectorReader& reader, BasicSearchState& state, std::vector<results::FileRow>& rows,
                      const fs::FolderListHooks& hooks = {});

}  // namespace salvage::search
