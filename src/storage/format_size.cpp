#include "storage/format_size.h"

#include <fmt/format.h>

namespace salvage::storage {

std::string formatSize(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} Byte", bytes);
    constexpr std::string_view kUnits = "KMGTPEZY";
    std::size_t index = 0;
    std::uint64_t v = bytes;
    while (v >= 1048576) {
        // Nearest whole number of the next unit; written so that values near
        // 2^64 do not wrap as (v + 512) / 1024 would.
        v = v / 1024 + (v % 1024 >= 512 ? 1 : 0);
        ++index;
        if (index >= 9) return "Unknown Size";
    }
    return fmt::format("{:6.2f} {}B", static_cast<double>(v) / 1024.0, kUnits[index]);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string formatSizeTrimmed(std::uint64_t bytes) { return trimmed(formatSize(bytes)); }

}  // namespace salvage::storage
