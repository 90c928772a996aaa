#include "scanlog/scan_log_state.h"

#include "common/file_system_kind.h"

namespace salvage::scanlog {

namespace {

bool isExfatOrNtfs(const std::string& name) { return name == "NTFS" || name == "exFAT"; }

}  // namespace

bool hasFileSystemSection(const ScanLogState& state) {
    return state.deepSearch() && isFatName(state.target.fileSystem);
}

bool hasEntrySection(const ScanLogState& state) { return isExfatOrNtfs(state.targetFileSystem); }

bool hasPartitionContextSection(const ScanLogState& state) {
    return state.deepSearch() && isExfatOrNtfs(state.targetFileSystem);
}

}  // namespace salvage::scanlog
