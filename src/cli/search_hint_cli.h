#pragma once
// The hint after a Basic Search on the command line: which other search
// would find more, and the command that runs it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/basic_scan_cli.h"

namespace salvage::cli {

struct SearchHint {
    std::string advice;   // "deep" or "partitions"
    std::string text;     // the line the desktop program shows
    std::string command;  // the salvage-cli command line that runs that search
};

// The hint for a Basic Search of `opts` that has ended; none when no other
// search is advised.
std::optional<SearchHint> searchHintFor(CliContext& ctx, CliBasicScan& scan, const SourceOptions& opts);

// {"advice", "text", "command"}
nlohmann::ordered_json hintJson(const SearchHint& hint);
// "hint: TEXT" and the command on the next line, indented.
std::string hintText(const SearchHint& hint);

}  // namespace salvage::cli
