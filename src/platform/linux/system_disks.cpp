// The machine's whole disks on Linux: the listable entries of /sys/block.
#include <algorithm>
#include <filesystem>

#include "platform/device_registry.h"

namespace salvage::platform {

// The error_code forms keep the walk from throwing: a missing block folder gives an empty list,
// and an error midway ends the loop with the names found so far.
std::vector<std::string> systemDiskNames(const std::string& sysfsRoot) {
    std::vector<std::string> names;
    const std::string blockDir = sysfsRoot + "/block";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(blockDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isListableBlockDevice(blockDir, name)) names.push_back(name);
    }
    // Directory order is unspecified. The sort is by bytes, so "sdaa" comes before "sdb".
    std::sort(names.begin(), names.end());
    return names;
}

std::string systemDiskPath(const std::string& devRoot, const std::string& name) { return devRoot + "/" + name; }

}  // namespace salvage::platform
