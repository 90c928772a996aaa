#pragma once
// What the end of a scan or a save tells about the places of the device that
// could not be read: without it, a failing disk would just look emptier.

#include <string>

#include "storage/unreadable_ranges.h"

namespace salvage::app {

// One line: how many sectors in how many ranges failed, the first ranges by
// number, and what that means for the results; empty when every read
// succeeded.
std::string unreadableText(const storage::UnreadableRanges& unreadable);

}  // namespace salvage::app
