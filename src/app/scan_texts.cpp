#include "app/scan_texts.h"

namespace salvage::app {

std::string folderEntriesText(std::uint64_t folders, std::uint64_t files) {
    return "Folder Entries: " + std::to_string(folders) + " && File Entries: " + std::to_string(files) + " ";
}

std::string searchRangeText(std::uint64_t first, std::uint64_t end) {
    const std::uint64_t last = end > first ? end - 1 : first;
    return "Search Range : " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace salvage::app
