#pragma once
// The progress and status texts a search screen shows.

#include <cstdint>
#include <string>

#include "common/scan_stage.h"

namespace salvage::app {

// "Folder Entries: N, File Entries: M".
std::string folderEntriesText(std::uint64_t folders, std::uint64_t files);

// "Search Range : FIRST to LAST" for the sectors [first, end).
std::string searchRangeText(std::uint64_t first, std::uint64_t end);

// The status line above the list: "( name )    N Files, M Folders", the
// name cut to 50 characters and "..." when longer; only the counts without
// a folder.
std::string updateListStatus(const std::string& folderName, std::uint64_t listedFiles, std::uint64_t listedFolders);

// The text of a scan's current step ("Validating Partition ...",
// "/ TOTAL [ Calculating Partition Parameters ] ...", "Sector CURRENT of
// total TOTAL", ...); empty for None. `current` is the sector the scan is at.
std::string scanStatusText(ScanStatus status, std::uint64_t current = 0);

}  // namespace salvage::app
