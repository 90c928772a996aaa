#pragma once
// The check of a chosen destination before a save starts: the folder exists
// or can be created, and a test folder "kvsave" can be made in it.

#include <optional>
#include <string>

#include "platform/source_storage.h"

namespace salvage::save {

namespace msg {
// A destination that exists but cannot be written: "invalid path" would
// send the user looking for a typing mistake.
inline constexpr const char* DestinationReadOnly =
    "The destination folder cannot be written: its drive is read-only. Please choose a folder on another drive to "
    "save the recovered data.";
inline constexpr const char* DestinationNoPermission =
    "The destination folder cannot be written: you have no permission to create files there. Please choose another "
    "folder to save the recovered data.";
inline constexpr const char* DestinationFull =
    "The destination folder cannot be written: its drive is full. Please free some space or choose a folder on "
    "another drive.";
}  // namespace msg

// nullopt when `folder` is usable (created when it was missing); otherwise
// the message to show: why it cannot be written when the system says so
// (destinationFailureText), else "Invalid destination path or path is too
// long. ...".
std::optional<std::string> checkDestination(const std::string& folder);

// The message for a destination that mkdir refused with `error` (an errno):
// read-only medium, missing permission, full drive, else the invalid-path text.
std::string destinationFailureText(int error);

// msg::DestinationOnSource when `folder` (or, while it does not exist yet,
// its nearest existing ancestor) lies on the device being recovered:
// `sourceFile` is what the scan reads, a block device or a disk image. Made
// before anything is created, since creating the folder would itself write
// to the source. nullopt otherwise, also when `sourceFile` is empty.
std::optional<std::string> destinationOnSource(const std::string& folder, const std::string& sourceFile,
                                               const std::string& sysfsRoot = "/sys");

// The check behind it, in platform/ (tests call it on a fake sysfs tree).
using platform::fileSystemOnSource;
using platform::SourceIdentity;

}  // namespace salvage::save
