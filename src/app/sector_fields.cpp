#include "app/sector_fields.h"

#include <charconv>

namespace salvage::app {

std::string sectorText(std::uint64_t sector) { return std::to_string(sector); }

std::optional<std::uint64_t> parseSector(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    text = text.substr(first, last - first + 1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // An unsigned from_chars takes no sign; overflow and trailing junk are
    // refused here.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<SectorRange> rangeFromFields(std::string_view startText, std::string_view endText) {
    const auto start = parseSector(startText);
    const auto end = parseSector(endText);
    if (!start || !end || *end < *start) return std::nullopt;
    return SectorRange{*start, *end};
}

}  // namespace salvage::app
