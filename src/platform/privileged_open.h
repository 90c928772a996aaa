#pragma once
// A second way to open a block device the system refused for lack of
// permission. The core only holds the hook; a front end that can ask someone
// allowed to open the device (the desktop program asks the system's disk
// service, which asks the user to authorise) installs it. The descriptor it
// hands back must be open for reading only; one open for writing is refused.

#include <functional>
#include <string>

#include "common/error.h"

namespace salvage::platform {

struct PrivilegedOpenResult {
    int fd = -1;        // a descriptor the caller owns from now on; -1 when refused
    std::string error;  // one line saying why it was refused (the service's own text)
};

// Asked with the device path ("/dev/sdb") on the thread that opens the device.
using PrivilegedOpener = std::function<PrivilegedOpenResult(const std::string& devicePath)>;

// Installs the opener for the whole process; an empty function removes it.
void installPrivilegedOpener(PrivilegedOpener opener);
bool hasPrivilegedOpener();
// The opener installed now (empty when none is).
PrivilegedOpener currentPrivilegedOpener();

// True when the system's refusal `code` (an errno) is one the privileged
// opener may overcome: EACCES or EPERM on a block device.
bool privilegedOpenMayHelp(int code, bool blockDevice);

// After the system refused to open `path` with `code`: asks the installed
// opener when privilegedOpenMayHelp says so. Returns a descriptor open for
// reading only, or -1 with `error` set: the system's refusal as it was when
// no opener is installed or the refusal is not about permission, else the
// system's refusal followed by the opener's reason, on one line.
int openWithPrivilege(const std::string& path, int code, bool blockDevice, Error* error);

// The disk service's object for a device node: "/dev/sda" →
// "/org/freedesktop/UDisks2/block_devices/sda". Characters an object path
// cannot hold are written as "_" and two hex digits ("dm-0" → "dm_2d0"), as
// the service names them. Empty when `devicePath` is not a node under /dev.
std::string udisksBlockObjectPath(const std::string& devicePath);

}  // namespace salvage::platform
