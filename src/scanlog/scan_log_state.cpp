#include "scanlog/scan_log_state.h"

#include "common/file_system_kind.h"

namespace salvage::scanlog {

namespace {

bool isExfatOrNtfs(FileSystemKind kind) { return kind == FileSystemKind::Ntfs || kind == FileSystemKind::Exfat; }

}  // namespace

bool hasFileSystemSection(const ScanLogState& state) { return state.deepSearch() && isFat(state.target.fileSystem); }

bool hasEntrySection(const ScanLogState& state) { return isExfatOrNtfs(state.targetFileSystem); }

bool hasPartitionContextSection(const ScanLogState& state) {
    return state.deepSearch() && isExfatOrNtfs(state.targetFileSystem);
}

}  // namespace salvage::scanlog
