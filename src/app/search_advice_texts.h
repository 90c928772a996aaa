#pragma once
// What the screens and the command line say when a search has ended and
// another one would find more (search/search_advice decides when), and the
// "Which search do I need?" help.

#include <string>
#include <vector>

#include "search/search_advice.h"

namespace salvage::app {

// The one line under the results after a Basic Search.
std::string deepAdviceLine(search::DeepAdviceReason reason);
std::string uncoveredDataLine(const search::UncoveredData& space);

// The buttons beside that line.
inline constexpr const char* kStartDeepSearchButton = "Start Deep Search";
inline constexpr const char* kSearchMorePartitionsButton = "Search More Partitions";

// One row of "Which search do I need?": what happened, which search, an example.
struct SearchChoice {
    std::string situation;
    std::string search;
    std::string example;
};
std::vector<SearchChoice> whichSearchChoices();
inline constexpr const char* kWhichSearchTitle = "Which search do I need?";
// The choices as the help window shows them (HTML).
std::string whichSearchHtml();

}  // namespace salvage::app
