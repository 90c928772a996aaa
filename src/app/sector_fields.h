#pragma once
// The rules of the Start Sector and End Sector fields beside the range
// slider: how a sector is written, how a typed one is read, and when typing
// moves the slider.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvage::app {

struct SectorRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const SectorRange&) const = default;
};

// A sector number as the fields show it ("%llu").
std::string sectorText(std::uint64_t sector);

// A typed sector number: decimal digits, spaces around them allowed.
// Nothing else (signs, letters, a value beyond 64 bits) is a number.
std::optional<std::uint64_t> parseSector(std::string_view text);

// The slider ends that the two fields ask for: only when both are numbers
// and End >= Start; otherwise the slider stays where it is.
std::optional<SectorRange> rangeFromFields(std::string_view startText, std::string_view endText);

}  // namespace salvage::app
