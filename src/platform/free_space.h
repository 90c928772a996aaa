#pragma once
// How much a destination folder can still take.

#include <cstdint>
#include <optional>
#include <string>

namespace salvage::platform {

// The bytes an unprivileged writer may still put on the file system that
// holds `path`, asked of the nearest folder that exists (the destination of
// a save may not exist yet). None when no folder on the way can be asked.
std::optional<std::uint64_t> freeBytesAt(const std::string& path);

}  // namespace salvage::platform
