/*
 * Finds the free space for a destination by asking statvfs about the path and then each parent in
 * turn until one answers.
 */
#include "platform/free_space.h"

#include <sys/statvfs.h>

#include <filesystem>

namespace salvage::platform {

std::optional<std::uint64_t> freeBytesAt(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::filesystem::path at = std::filesystem::path(path).lexically_normal();
    // Up through the missing folders; the root always exists.
    for (int depth = 0; depth < 4096; ++depth) {
        struct statvfs st {};
        // f_bavail leaves out blocks reserved for root and counts in f_frsize units.
        if (::statvfs(at.c_str(), &st) == 0) return std::uint64_t{st.f_bavail} * std::uint64_t{st.f_frsize};
        if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
    return std::nullopt;
}

}  // namespace salvage::platform
