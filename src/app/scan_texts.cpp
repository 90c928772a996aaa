#include "app/scan_texts.h"

#include "search/partitions/partition_search.h"

namespace salvage::app {

std::string folderEntriesText(std::uint64_t folders, std::uint64_t files) {
    return "Folder Entries: " + std::to_string(folders) + ", File Entries: " + std::to_string(files);
}

std::string searchRangeText(std::uint64_t first, std::uint64_t end) {
    const std::uint64_t last = end > first ? end - 1 : first;
    return "Search Range : " + std::to_string(first) + " to " + std::to_string(last);
}

std::string updateListStatus(const std::string& folderName, std::uint64_t listedFiles, std::uint64_t listedFolders) {
    const std::string counts = std::to_string(listedFiles) + " Files, " + std::to_string(listedFolders) + " Folders";
    if (folderName.empty()) return counts;
    // Cut by characters, not bytes: names are UTF-8.
    std::string name;
    std::size_t chars = 0, i = 0;
    for (; i < folderName.size() && chars < 50; ++chars) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(folderName[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        i += len;
    }
    name = folderName.substr(0, i);
    if (i < folderName.size()) name += "...";
    return "( " + name + " )    " + counts;
}

namespace {

// " ( n / count )" for a step repeated over several file systems; nothing
// when there is one.
std::string partText(const ScanStatus& status) {
    if (status.parts < 2) return {};
    std::string text = "( ";
    text.append(std::to_string(status.part)).append(" / ").append(std::to_string(status.parts)).append(" )");
    return text;
}

}  // namespace

std::string scanStatusText(ScanStatus status, std::uint64_t current) {
    const std::string total = std::to_string(status.total);
    switch (status.stage) {
        case ScanStage::None: return {};
        case ScanStage::CalculatingParameters: return "/ " + total + " [ Calculating Partition Parameters ] ...";
        case ScanStage::SweepingSectors: return "Sector " + std::to_string(current) + " of total " + total;
        case ScanStage::ValidatingPartition: return "Validating Partition ...";
        case ScanStage::SearchingPartitionsStandard:
            return search::partitions::partitionSearchStatusText(search::partitions::PartitionScanMode::Standard);
        case ScanStage::SearchingPartitionsAdvanced:
            return search::partitions::partitionSearchStatusText(search::partitions::PartitionScanMode::Advanced);
        case ScanStage::ReadingExfat:
            return "Reading exFAT drive ... sector " + std::to_string(current) + " of total " + total;
        case ScanStage::SearchingLostDirectories: return "Searching Lost Directories. Please wait...";
        case ScanStage::SearchingNtfsDirectories: return "Searching for lost ntfs directories...";
        case ScanStage::Arranging: return "It may take a while, Please wait...";
        case ScanStage::PlacingLostDirectories: return "[ Step 1 of 5 ] Searching Lost Directories. Please wait...";
        case ScanStage::SortingDirectories: return "[ Step 2 of 5 ] Shorting Directory Information. Please wait...";
        case ScanStage::ArrangingDirectories: return "[ Step 3 of 5 ] Arranging Directory Information. Please wait...";
        case ScanStage::ArrangingSubDirectories:
            return "[ Step 4 of 5 ] Arranging Sub Directory Information. Please wait...";
        case ScanStage::ManagingLostDirectories:
            return "[ Step 5 of 5 ] Manage Lost Directory Information. Please wait...";
        case ScanStage::AnalysingPhase1:
            return "Analyzing The Data For File Systems Phase 1 \\ 2   ...";
        case ScanStage::AnalysingPhase2:
            return "Analyzing The Data For File Systems Phase 2 \\ 2   ...";
        case ScanStage::ManagingFileSystems: {
            std::string text = " Manage Multiple File System ";
            text.append(partText(status)).append(" Information. Please wait...");
            return text;
        }
        case ScanStage::DeepSearchingLostDirectories:
            return "[ Step 1 of 7 ] Searching Lost Directories. Please wait...";
        case ScanStage::DeepSortingDirectories:
            return "[ Step 2 of 7 ] Shorting Directory Information. Please wait...";
        case ScanStage::DeepArrangingFileSystem: {
            std::string text = "[ Step 3 of 7 ] Arranging Multiple File System ";
            text.append(partText(status)).append(" Directory Information. Please wait...");
            return text;
        }
        case ScanStage::DeepArrangingDirectories:
            return "[ Step 4 of 7 ] Arranging Directory Information. Please wait";
        case ScanStage::DeepArrangingSubDirectories:
            return "[ Step 5 of 7 ] Arranging Sub Directory Information. Please wait...";
        case ScanStage::DeepManagingLostDirectories:
            return "[ Step 6 of 7 ] Manage Lost Directory Information. Please wait...";
        case ScanStage::DeepListingLostDirectories:
            return "[ Step 7 of 7 ] List All Lost Directory Information. Please wait...";
        case ScanStage::NtfsSearchingLostDirectories:
            return "[ Step 1 of 6 ] Searching Lost Directories. Please wait...";
        case ScanStage::NtfsAssigningMftNumbers:
            return "[ Step 2 of 6 ] Assigning MFT Number. Please wait...";
        case ScanStage::NtfsArrangingDirectories:
            return "[ Step 3 of 6 ] Arranging Directory Information. Please wait...";
        case ScanStage::NtfsArrangingSubDirectories:
            return "[ Step 4 of 6 ] Arranging Sub Directory Information. Please wait...";
        case ScanStage::NtfsManagingLostDirectories:
            return "[ Step 5 of 6 ] Manage Lost Directory Information. Please wait...";
        case ScanStage::NtfsListingLostDirectories:
            return "[ Step 6 of 6 ] List All Lost Directory Information. Please wait...";
    }
    return {};
}

}  // namespace salvage::app
