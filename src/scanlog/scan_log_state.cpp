#include "scanlog/scan_log_state.h"

namespace salvage::scanlog {

namespace {

bool isFat(const std::string& name) { return name == "FAT16" || name == "FAT32"; }
bool isExfatOrNtfs(const std::string& name) { return name == "NTFS" || name == "exFAT"; }

}  // namespace

bool hasFileSystemSection(const ScanLogState& state) { return state.deepSearch() && isFat(state.target.fileSystem); }

bool hasEntrySection(const ScanLogState& state) { return isExfatOrNtfs(state.targetFileSystem); }

bool hasPartitionContextSection(const ScanLogState& state) {
    return state.deepSearch() && isExfatOrNtfs(state.targetFileSystem);
}

}  // namespace salvage::scanlog
