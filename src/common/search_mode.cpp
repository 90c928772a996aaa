#include "common/search_mode.h"

#include <array>
#include <utility>

namespace salvage {

namespace {

constexpr std::array<std::pair<SearchMode, std::string_view>, 4> kNames{{
    {SearchMode::Basic, "Basic Search"},
    {SearchMode::Deep, "Deep Search"},
    {SearchMode::Photo, "Photo Search"},
    {SearchMode::Video, "Video Search"},
}};

}  // namespace

std::string_view searchModeName(SearchMode mode) {
    for (const auto& [m, name] : kNames)
        if (m == mode) return name;
    return {};
}

SearchMode searchModeFromName(std::string_view name) {
    for (const auto& [m, text] : kNames)
        if (text == name) return m;
    return SearchMode::None;
}

}  // namespace salvage
