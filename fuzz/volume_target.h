#pragma once
// The scan target of a whole-volume fuzz target: the sparse image's device
// read as one file system from sector 0 to its end, as a selected logical
// drive would be. The only place in fuzz/ that names a target's fields.

#include <cstdint>
#include <string>

#include "common/drive_item_kind.h"
#include "common/file_system_kind.h"
#include "common/partition_params.h"
#include "search/basic/basic_search.h"

namespace salvage::fuzz {

// The selector byte of the image names the file system.
inline FileSystemKind fileSystemFor(std::uint8_t selector) {
    static const FileSystemKind kKinds[] = {FileSystemKind::Fat16, FileSystemKind::Fat32, FileSystemKind::Exfat,
                                            FileSystemKind::Ntfs};
    return kKinds[selector % 4];
}

inline search::BasicSelection volumeSelection(std::uint8_t selector, std::uint64_t sectors,
                                              const std::string& devicePath) {
    search::BasicSelection sel;
    sel.fileSystem = fileSystemFor(selector);
    sel.partitionStart = 0;
    sel.partitionEnd = sectors;
    sel.diskSectors = sectors;
    sel.selectionKind = DriveItemKind::LogicalDrive;
    sel.devicePath = devicePath;
    return sel;
}

inline fs::ScanTarget volumeTarget(std::uint8_t selector, std::uint64_t sectors, const std::string& devicePath) {
    return search::basicScanTarget(volumeSelection(selector, sectors, devicePath));
}

}  // namespace salvage::fuzz
