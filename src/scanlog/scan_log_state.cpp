#include "scanlog/scan_log_state.h"

#include "common/file_system_kind.h"
#include "fs/driver.h"

namespace salvage::scanlog {

namespace {

// exFAT and NTFS scans keep their files as entry records, which the log
// stores; FAT folders are read from the disk again.
bool keepsEntryRecords(FileSystemKind kind) {
    const fs::Driver* driver = fs::driverFor(kind);
    return driver && !driver->listsFoldersFromDisk();
}

}  // namespace

// A Deep Search of a file system whose folders are read from the disk (FAT)
// lists the file systems its analysis found.
bool hasFileSystemSection(const ScanLogState& state) {
    return state.deepSearch() && fs::listsFoldersFromDisk(state.target.fileSystem);
}

bool hasEntrySection(const ScanLogState& state) { return keepsEntryRecords(state.targetFileSystem); }

bool hasPartitionContextSection(const ScanLogState& state) {
    return state.deepSearch() && keepsEntryRecords(state.targetFileSystem);
}

}  // namespace salvage::scanlog
