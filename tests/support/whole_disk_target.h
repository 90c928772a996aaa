#pragma once
// The scan target of a search of a whole attached image, from its first
// sector to its end, as a disk without a selection is searched.

#include <cstdint>
#include <string>

#include "common/drive_item_kind.h"
#include "common/file_system_kind.h"
#include "common/partition_params.h"

namespace salvage::test {

inline fs::ScanTarget wholeDiskTarget(const std::string& devicePath, int disk, std::uint64_t sectors,
                                      FileSystemKind fileSystem) {
    fs::ScanTarget t;
    t.fileSystem = fileSystem;
    t.diskNumber = static_cast<std::uint16_t>(disk);
    t.endSector = sectors;
    t.partitionEnd = sectors;
    t.byteLimit = sectors * 512;
    t.selectionKind = DriveItemKind::Disk;
    t.devicePath = devicePath;
    return t;
}

}  // namespace salvage::test
