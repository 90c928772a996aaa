#include "storage/fs_names.h"

#include <charconv>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "storage/format_size.h"

namespace salvage::storage {

std::string normalizeFsName(std::string_view text) {
    const std::string_view name = fileSystemName(fileSystemKindInText(text));
    return name.empty() ? "Unknown" : std::string(name);
}

std::string guessFsBySize(std::uint64_t startSector, std::uint64_t endSector) {
    const std::uint64_t size = endSector > startSector ? endSector - startSector : 0;
    constexpr std::uint64_t k35GiB = 35ull * 1024 * 1024 * 1024 / kSectorSize;  // in sectors
    constexpr std::uint64_t k1MiB = 2048;
    if (size >= k35GiB) return "NTFS";
    if (size >= k1MiB) return "FAT32";
    return "Unknown";
}

std::optional<int> diskNumberFromText(std::string_view itemText) {
    const auto open = itemText.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = itemText.substr(open + 1);
    if (rest.size() < 4) return std::nullopt;
    rest.remove_prefix(4);  // "Disk"
    const std::string digits = trimmed(rest.substr(0, rest.find('-')));
    int number = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::string fileSystemFromText(std::string_view itemText) {
    const auto open = itemText.find('(');
    if (open == std::string_view::npos) return {};
    const auto close = itemText.find(')', open + 1);
    if (close == std::string_view::npos) return {};
    return trimmed(itemText.substr(open + 1, close - open - 1));
}

std::string partitionItemText(std::uint32_t numberFromOne, std::string_view fileSystem) {
    return "Partition - " + std::to_string(numberFromOne) + " ( " + std::string(fileSystem) + " )";
}

}  // namespace salvage::storage
