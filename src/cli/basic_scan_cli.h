#pragma once
// A Basic Search run from the command line, and the results tree addressed
// by paths ("Root/DCIM/100CANON").

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/messages.h"
#include "cli/cli_context.h"
#include "cli/scan_target_cli.h"
#include "search/basic/basic_search.h"

namespace salvage::cli {

// The results of a Basic or a Deep Search (a DeepSearchState then).
struct CliBasicScan {
    CliScanTarget source;
    std::shared_ptr<search::BasicSearchState> state = std::make_shared<search::BasicSearchState>();
};

// Where the scan was stopped by Ctrl+C; none when it ran to its end.
std::optional<app::StopPoint> stopPointOf(const search::BasicSearchState& state);

// Ends a command whose scan was stopped: StoppedResult (exit status 4) with
// "basic: stopped at sector N of M" and `what` (what the command kept).
void endIfStopped(const CliBasicScan& scan, const std::string& command, const std::string& what);

// Scans SOURCE + selection with a progress line (Ctrl+C stops the sweep and
// keeps what was found), then names every folder from its parent's
// directory, as expanding every folder would do. A Deep Search when
// opts.deep is set. Throws UserError when the scan cannot be made.
CliBasicScan runBasicScanCli(CliContext& ctx, const SourceOptions& opts);

// The Deep Search of SOURCE + selection as the file system --fs names,
// with the periodic analysis and arrangement beside the sweep.
CliBasicScan runDeepScanCli(CliContext& ctx, const SourceOptions& opts);

// Tree paths: folder names joined by "/" from "Root"; a "/" inside a name is
// written "\/".
std::vector<std::string> splitTreePath(const std::string& path);
std::string escapeTreeName(const std::string& name);
// The item at `path`, or kNoItem.
results::TreeItem findTreePath(const results::ResultsTree& tree, const std::string& path);
std::string treePathOf(const results::ResultsTree& tree, results::TreeItem item);

// The tree below `item` with every FolderNode field, `depth` levels deep
// (negative: all).
nlohmann::ordered_json treeJson(const results::ResultsTree& tree, results::TreeItem item, int depth);
// Indented lines: name, self number, deleted mark.
std::string treeText(const results::ResultsTree& tree, results::TreeItem item, int depth);

}  // namespace salvage::cli
