#include "search/basic/basic_selection.h"

#include <algorithm>
#include <cstdlib>

#include "storage/sector_reader.h"

namespace salvage::search {

BasicSelection selectionFromTarget(const fs::ScanTarget& t, std::uint64_t diskSectors) {
    BasicSelection sel;
    sel.fileSystem = t.fileSystem;
    sel.diskNumber = t.diskNumber;
    sel.partitionNumber = t.partitionNumber;
    sel.partitionStart = t.partitionStart;
    sel.partitionEnd = t.partitionEnd;
    sel.rangeFirst = t.firstSector;
    sel.rangeEnd = t.endSector;
    sel.diskSectors = diskSectors;
    sel.selectionKind = t.selectionKind;
    sel.devicePath = t.devicePath;
    return sel;
}

BasicSelection partitionSelection(int disk, const storage::PartitionEntry& entry, FileSystemKind fileSystem,
                                  std::uint64_t diskSectors) {
    BasicSelection sel;
    sel.fileSystem = fileSystem;
    sel.diskNumber = static_cast<std::uint16_t>(disk);
    sel.partitionNumber = entry.partitionNumber + 1;
    sel.partitionStart = entry.startSector;
    sel.partitionEnd = entry.endSector;
    sel.diskSectors = diskSectors;
    sel.selectionKind = DriveItemKind::Partition;
    sel.devicePath = storage::physicalDrivePath(disk);
    return sel;
}

BasicSelection diskSelection(int disk, FileSystemKind fileSystem, std::uint64_t diskSectors) {
    BasicSelection sel;
    sel.fileSystem = fileSystem;
    sel.diskNumber = static_cast<std::uint16_t>(disk);
    sel.partitionEnd = diskSectors;
    sel.diskSectors = diskSectors;
    sel.selectionKind = DriveItemKind::Disk;
    sel.devicePath = storage::physicalDrivePath(disk);
    return sel;
}

BasicSelection logicalSelection(const storage::DriveInfo& volume, bool physical, std::uint64_t diskSectors,
                                const std::string& volumeDevicePath) {
    BasicSelection sel;
    sel.fileSystem = fileSystemKind(volume.fileSystemText);
    sel.diskNumber = static_cast<std::uint16_t>(std::max(volume.diskNumber, 0));
    if (physical) {
        // The volume's area on its disk; the end never beyond the disk.
        sel.partitionStart = volume.volumeStart;
        sel.partitionEnd = diskSectors ? std::min(volume.volumeEnd, diskSectors) : volume.volumeEnd;
        sel.diskSectors = diskSectors;
        sel.selectionKind = DriveItemKind::Partition;
        sel.devicePath = storage::physicalDrivePath(volume.diskNumber);
        return sel;
    }
    const std::uint64_t sectors = std::strtoull(volume.sectorsText.c_str(), nullptr, 10);
    sel.partitionEnd = sectors;
    sel.diskSectors = sectors;
    sel.selectionKind = DriveItemKind::LogicalDrive;
    sel.devicePath = volumeDevicePath;
    return sel;
}

}  // namespace salvage::search
