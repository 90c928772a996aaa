#pragma once
// Opens a block device the user may not read through the system's disk
// service (udisks2 on the system bus): polkit asks the user to authorise, and
// the service hands back a descriptor open for reading only.

#include <string>

#include "platform/privileged_open.h"

namespace salvage::gui {

// Calls org.freedesktop.UDisks2.Block.OpenDevice with mode "r" on the
// device's block object and returns a duplicate of the descriptor it sends.
// Blocks until the user has answered the authorisation dialog; the refusal's
// text is the service's own ("Not authorized to perform operation").
platform::PrivilegedOpenResult openThroughUdisks(const std::string& devicePath);

}  // namespace salvage::gui
