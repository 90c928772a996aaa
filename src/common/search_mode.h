#pragma once
// Which search a scan target belongs to. Logs and the command line's output
// carry it as text ("Basic Search", "Deep Search", ...).
//
// The signature search is not among them: its name follows the product
// profile's label, so it gets a kind here together with the first target
// that carries it.

#include <string_view>

namespace salvage {

enum class SearchMode { None, Basic, Deep, Photo, Video };

// "Basic Search", "Deep Search", "Photo Search", "Video Search"; empty for None.
std::string_view searchModeName(SearchMode mode);

// The mode a text stands for; None for any other text.
SearchMode searchModeFromName(std::string_view name);

}  // namespace salvage
