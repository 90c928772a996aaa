#pragma once
// Which search a screen runs and a scan target belongs to. Logs and the
// command line's output carry it as text ("Basic Search", "Deep Search",
// ...). The signature search's name follows the product profile's label,
// so it has no fixed text here.

#include <string_view>

namespace salvage {

// The numbers name the main window's mode buttons and captions ("modeButton1").
enum class SearchMode { None = 0, Basic = 1, Deep = 2, Photo = 3, Video = 4, Signature = 5 };

// "Basic Search", "Deep Search", "Photo Search", "Video Search"; empty for
// None and Signature.
std::string_view searchModeName(SearchMode mode);

// The mode a text stands for; None for any other text.
SearchMode searchModeFromName(std::string_view name);

}  // namespace salvage
