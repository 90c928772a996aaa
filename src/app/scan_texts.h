#pragma once
// The progress texts a search screen shows while it scans.

#include <cstdint>
#include <string>

namespace salvage::app {

// "Folder Entries: %llu && File Entries: %llu ".
std::string folderEntriesText(std::uint64_t folders, std::uint64_t files);

// "Search Range : FIRST to LAST" for the sectors [first, end).
std::string searchRangeText(std::uint64_t first, std::uint64_t end);

}  // namespace salvage::app
