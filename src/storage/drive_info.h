#pragma once
// The properties of a disk or logical drive that its drive-tree item carries
// and the details list shows. Field order and names follow the item record;
// the quoted texts in the comments are the labels the details list shows.

#include <cstdint>
#include <string>

#include "storage/drive_item_id.h"

namespace salvage::storage {

struct DriveInfo {
    DriveItemId treeItem = kNoDriveItem;
    std::string itemText;
    std::string kindText;  // media kind, or "Logical Drives"
    std::string modeName;  // "Basic Search", ...

    // Logical-drive items.
    std::string partitionText;   // "0"
    std::string sectorsText;     // total sectors of the volume
    std::string fileSystemText;  // "FAT16", "FAT32", "NTFS", "exFAT", "Unknown"
    std::string driveText;       // the drive's id ("sdb1")
    std::string labelText;
    std::string sizeText;
    std::string freeText;    // formatted free space or "Unknown Size "
    std::string serialText;  // volume serial, "%X"
    std::uint64_t sizeMiB = 0;
    std::uint32_t reserved = 0;
    std::uint64_t totalBytes = 0;
    int diskNumber = -1;  // disk that holds the volume
    bool isDynamic = false;
    std::uint64_t volumeStart = 0;  // first sector of the volume on its disk
    std::uint64_t volumeEnd = 0;    // sector after the volume on its disk

    // Disk items.
    std::string diskNumberText;
    std::string diskName;  // "Disk1"
    std::string modelText;
    std::string sizeKindText;      // size text + " - " + media kind
    std::string model;             // "1. Model :"
    std::string mediaType;         // "2. MediaType :"
    std::string interfaceType;     // "3. Interface Type :"
    std::string capacity;          // "4. Capacity(size) :"
    std::string cylinders;         // "5. Cylinders :"
    std::string heads;             // "6. Heads :"
    std::string sectors;           // "7. Sectors :" (total)
    std::string bytesPerSector;    // "8. Bytes per Sector :"
    std::string sectorsPerTrack;   // "9. Sector per Track :"
    std::string firmwareRevision;  // "10. Firmware Revision ID :"
    std::string vendorText;        // upper-cased; empty once joined into the model
    std::string serialNumber;      // "11. Serial Number :"
    std::string systemName;        // "12. System Name :"
    std::string devicePath;        // "13. Physical Device ID :", upper case
    std::uint64_t diskSizeMiB = 0;
};

// Media kinds of a disk item.
inline constexpr const char* kRemovableMedia = "Removable Media";
inline constexpr const char* kExternalHardDisk = "External hard disk media";
inline constexpr const char* kFixedHardDisk = "Fixed hard disk media";
inline constexpr const char* kDiskImageFile = "Disk Image File";

}  // namespace salvage::storage
