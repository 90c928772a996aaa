// Free space on Windows: GetDiskFreeSpaceExW of the nearest folder that
// exists (the bytes this user may still write).
#include <windows.h>

#include <filesystem>

#include "platform/free_space.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

std::optional<std::uint64_t> freeBytesAt(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::filesystem::path at = std::filesystem::path(win32::widen(path)).lexically_normal();
    for (int depth = 0; depth < 4096; ++depth) {
        ULARGE_INTEGER available{};
        if (::GetDiskFreeSpaceExW(at.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
        if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
        at = at.parent_path();
    }
    return std::nullopt;
}

}  // namespace salvage::platform
