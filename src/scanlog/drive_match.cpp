#include "scanlog/drive_match.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

namespace salvage::scanlog {

namespace {

// The identity without its last part: everything before the last "|".
std::string_view withoutNumber(std::string_view identity) {
    const auto bar = identity.rfind('|');
    return bar == std::string_view::npos ? identity : identity.substr(0, bar);
}

std::optional<std::uint16_t> numberOf(std::string_view identity) {
    const auto bar = identity.rfind('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const auto n = parseDecimal(identity.substr(bar + 1));
    if (!n || *n > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

}  // namespace

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint16_t> matchDiskIdentity(std::string_view identity, std::span<const std::string> diskIdentities) {
    for (const auto& entry : diskIdentities)
        if (entry == identity)
            if (const auto n = numberOf(entry)) return n;
    const std::string_view rest = withoutNumber(identity);
    for (const auto& entry : diskIdentities)
        if (withoutNumber(entry) == rest)
            if (const auto n = numberOf(entry)) return n;
    return std::nullopt;
}

bool matchVolume(std::string_view volumePath, std::uint64_t partitionEnd, std::span<const std::string> volumeList) {
    const std::string key = fmt::format("{}|{}", volumePath, partitionEnd);
    for (const auto& entry : volumeList)
        if (entry == key) return true;
    return false;
}

}  // namespace salvage::scanlog
