#pragma once
// Whether a destination folder lies on the storage a scan reads: creating
// the folder or a file in it would then write to the source.

#include <sys/types.h>

#include <string>

namespace salvage::platform {

// True when `folder` (or, while it does not exist yet, its nearest
// existing ancestor) is on `sourceFile`'s storage: the disk image itself or
// a file system mounted from it, the source block device or another
// partition of its disk. `sysfsRoot` can point at a fake tree in tests
// (Linux). False when either is empty or cannot be looked at.
bool folderOnSourceStorage(const std::string& folder, const std::string& sourceFile,
                           const std::string& sysfsRoot = "/sys");

// Whether the file system on block device `fsDevice` belongs to the source:
// the source block device itself, another partition of the same disk, or a
// loop device (or one of its partitions) whose backing file is the source
// image. `sysfsRoot` can point at a fake tree in tests. Linux only: on
// Windows it is always false (folderOnSourceStorage asks the volume's disk
// extents there).
struct SourceIdentity {
    bool isBlockDevice = false;
    dev_t device = 0;       // block device: its device number
    std::string imagePath;  // image: its canonical path
};
bool fileSystemOnSource(dev_t fsDevice, const SourceIdentity& source, const std::string& sysfsRoot);

}  // namespace salvage::platform
