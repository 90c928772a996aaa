#pragma once
// The check of a chosen destination before a save starts: the folder exists
// or can be created, and a test folder "kvsave" can be made in it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace salvage::save {

// nullopt when `folder` is usable (created when it was missing); otherwise
// the message to show ("Invalid destination path or path is too long. ...").
std::optional<std::string> checkDestination(const std::string& folder);

// msg::DestinationOnSource when `folder` (or, while it does not exist yet,
// its nearest existing ancestor) lies on the device being recovered:
// `sourceFile` is what the scan reads, a block device or a disk image. Made
// before anything is created, since creating the folder would itself write
// to the source. nullopt otherwise, also when `sourceFile` is empty.
std::optional<std::string> destinationOnSource(const std::string& folder, const std::string& sourceFile,
                                               const std::string& sysfsRoot = "/sys");

// Whether the file system on block device `fsDevice` belongs to the source:
// the source block device itself, another partition of the same disk, or a
// loop device (or one of its partitions) whose backing file is the source
// image. `sysfsRoot` can point at a fake tree in tests.
struct SourceIdentity {
    bool isBlockDevice = false;
    dev_t device = 0;       // block device: its device number
    std::string imagePath;  // image: its canonical path
};
bool fileSystemOnSource(dev_t fsDevice, const SourceIdentity& source, const std::string& sysfsRoot);

}  // namespace salvage::save
