#include "cli/basic_scan_cli.h"

#include <fmt/format.h>

#include <functional>

#include "app/unclaimed_carving.h"
#include "cli/progress_line.h"
#include "search/basic/folder_contents.h"
#include "search/deep/deep_search.h"
#include "search/periodic_jobs.h"

namespace salvage::cli {

using results::kNoItem;
using results::TreeItem;

std::optional<app::StopPoint> stopPointOf(const search::BasicSearchState& state) {
    if (!state.progress.stopRequested.load()) return std::nullopt;
    return app::StopPoint{state.progress.currentSector.load(), state.target.endSector};
}

void endIfStopped(const CliBasicScan& scan, const std::string& command, const std::string& what) {
    const auto at = stopPointOf(*scan.state);
    if (!at) return;
    throw StoppedResult(fmt::format("{}: stopped at sector {} of {}; {}", command, at->sector, at->endSector, what));
}

CliBasicScan runBasicScanCli(CliContext& ctx, const SourceOptions& opts) {
    if (opts.deep) return runDeepScanCli(ctx, opts);
    CliBasicScan scan;
    scan.source = makeScanTarget(ctx, opts, SearchMode::Basic);
    const fs::ScanTarget& t = scan.source.target;

    auto& state = *scan.state;
    auto& reader = ctx.app.reader;
    search::startBasicScan(state, t);
    if (scan.source.automaticSearch) state.automaticSearch = *scan.source.automaticSearch;

    ProgressLine line("basic", ctx.global.quiet);
    bool scanned = false;
    runWithProgress([&] { scanned = search::runBasicScan(reader, state); },
                    [&] {
                        const auto& p = state.progress;
                        const std::uint64_t first = p.firstSector.load(), last = p.lastSector.load();
                        const std::uint64_t cur = p.currentSector.load();
                        line.update(cur > first ? cur - first : 0, last > first ? last - first : 0, "sectors",
                                    fmt::format("{} folders, {} files", p.folderCount.load(), p.fileCount.load()));
                        if (!state.finished) search::placeIncrementally(state);
                    },
                    [&] { search::stopBasicScan(state); });
    line.finish();
    if (!scanned) {
        if (!state.message.empty()) {
            std::string message = state.message;
            for (auto pos = message.find("\n\n"); pos != std::string::npos; pos = message.find("\n\n"))
                message.replace(pos, 2, " ");
            throw UserError(message);
        }
        throw UserError(fmt::format("Basic Search cannot read the {} volume at sector {} of {}",
                                    fileSystemText(scan.source), t.firstSector, scan.source.source.backingPath));
    }
    search::nameAllFolders(reader, state);
    return scan;
}

CliBasicScan runDeepScanCli(CliContext& ctx, const SourceOptions& opts) {
    if (!opts.fileSystem)
        throw CLI::ValidationError("--deep",
                                   "Deep Search needs the file system to look for: --fs FAT16, FAT32, exFAT or NTFS");
    CliBasicScan scan;
    scan.source = makeScanTarget(ctx, opts, SearchMode::Deep);
    const fs::ScanTarget& t = scan.source.target;
    auto state = std::make_shared<search::DeepSearchState>();
    scan.state = state;
    auto& reader = ctx.app.reader;
    search::startDeepScan(*state, t);
    if (scan.source.automaticSearch) state->automaticSearch = *scan.source.automaticSearch;
    if (opts.carveUnclaimed) {
        auto definitions = app::unclaimedCarvingDefinitions(ctx.app);
        if (!definitions.list) throw UserError(definitions.failure);
        state->signatureDefinitions = std::move(definitions.list);
    }

    ProgressLine line("deep", ctx.global.quiet);
    bool scanned = false;
    search::PeriodicJobs jobs;
    search::addPeriodicJobs(jobs, reader, *state);
    runWithProgress([&] { scanned = search::runDeepScan(reader, *state); },
                    [&] {
                        const auto& p = state->progress;
                        const std::uint64_t first = p.firstSector.load(), last = p.lastSector.load();
                        const std::uint64_t cur = p.currentSector.load();
                        line.update(cur > first ? cur - first : 0, last > first ? last - first : 0, "sectors",
                                    fmt::format("{} folders, {} files", p.folderCount.load(), p.fileCount.load()));
                    },
                    [&] { search::stopDeepScan(*state); });
    jobs.stop();
    line.finish();
    if (!scanned)
        throw UserError(fmt::format("Deep Search cannot read the {} range at sector {} of {}",
                                    fileSystemText(scan.source), t.firstSector, scan.source.source.backingPath));
    search::nameAllFolders(reader, *state);
    return scan;
}

std::vector<std::string> splitTreePath(const std::string& path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
            parts.back() += '/';
            ++i;
        } else if (path[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    if (!parts.empty() && parts.back().empty() && parts.size() > 1) parts.pop_back();  // trailing "/"
    return parts;
}

std::string escapeTreeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return out;
}

TreeItem findTreePath(const results::ResultsTree& tree, const std::string& path) {
    const auto parts = splitTreePath(path);
    TreeItem item = kNoItem;
    for (const auto& part : parts) {
        item = tree.findChild(item, part);
        if (item == kNoItem) return kNoItem;
    }
    return item;
}

std::string treePathOf(const results::ResultsTree& tree, TreeItem item) {
    std::string path;
    for (TreeItem i = item; i != kNoItem; i = tree.parent(i))
        path = escapeTreeName(tree.text(i)) + (path.empty() ? "" : "/" + path);
    return path;
}

nlohmann::ordered_json treeJson(const results::ResultsTree& tree, TreeItem item, int depth) {
    nlohmann::ordered_json j;
    j["text"] = tree.text(item);
    if (auto node = tree.folderNode(item)) {
        j["self"] = node->self;
        j["parent"] = node->parent;
        j["date"] = node->date;
        j["time"] = node->time;
        j["deleted"] = node->deleted != 0;
        j["Cluster0Start"] = node->Cluster0Start;
        j["fileCount"] = node->fileCount;
    }
    j["children"] = nlohmann::ordered_json::array();
    if (depth != 0)
        for (TreeItem child : tree.children(item)) j["children"].push_back(treeJson(tree, child, depth - 1));
    return j;
}

std::string treeText(const results::ResultsTree& tree, TreeItem item, int depth) {
    std::string out;
    std::function<void(TreeItem, int)> walk = [&](TreeItem i, int level) {
        std::string line = std::string(static_cast<std::size_t>(level) * 2, ' ') + tree.text(i);
        if (auto node = tree.folderNode(i)) {
            line += fmt::format("  [self {}", node->self);
            if (node->deleted) line += ", deleted";
            line += "]";
        }
        out += line + "\n";
        if (depth >= 0 && level >= depth) return;
        for (TreeItem child : tree.children(i)) walk(child, level + 1);
    };
    walk(item, 0);
    return out;
}

}  // namespace salvage::cli
