#pragma once
// The mapfile text that rescue tools share: comment lines starting with
// '#', one line "current_pos current_status [current_pass]", then one line
// "pos size status" per block, numbers in hex ("0x..."), decimal or octal.
// Pure: text in, a map or the reason it was refused out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/rescue_map.h"

namespace salvage::imaging {

struct MapfileParse {
    std::optional<RescueMap> map;
    std::string error;  // why it was refused ("line 7: blocks overlap"), when map is empty
};

// Reads a mapfile. Its blocks must start at 0 and follow each other without
// gap or overlap; the map covers what they cover (extendTo grows it to the
// device). An empty file, or one with only the status line, is an empty map.
MapfileParse parseMapfile(std::string_view text);

// What the header comments say beyond the fixed lines.
struct MapfileHeader {
    std::string commandLine;
    std::string startTime;    // "2024-01-05 10:00:00"
    std::string currentTime;  // likewise
};

// The text of `map`, blocks in hex as other tools write them.
std::string formatMapfile(const RescueMap& map, const MapfileHeader& header);

// "Copying non-tried blocks... Pass 1 (forwards)": the comment line for the phase.
std::string phaseDescription(const RescueMap& map);

}  // namespace salvage::imaging
