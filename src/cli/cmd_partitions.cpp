// partitions SOURCE [--mode standard|advanced|cylinder] [--json]: searches
// the disk for partitions its table does not list, and prints those the
// table lists and those found, with the search's result message. Every end
// is one past the partition's last sector (as --end takes it), whatever
// form its table gives; JSON also has the last sector. Ctrl+C ends the
// search and prints what it found so far.

#include <fmt/format.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/drive_listing_cli.h"

namespace salvage::cli {
namespace {

using Json = nlohmann::ordered_json;

// `mode` stays text until runPartitions turns it into a search mode; the default is one of the
// names that the parser accepts.
struct PartitionsOptions {
    SourceOptions source;
    std::string mode = "standard";
    bool json = false;
};

struct Row {
    std::uint32_t number;
    std::string fileSystem;
    std::uint64_t start;
    std::uint64_t end;  // one past the last sector
    std::string itemText;
    std::uint64_t missing;  // sectors past the disk's end (a partition cut to it)
};

std::vector<Row> rowsOf(const storage::DriveState& state, int disk, std::uint32_t from, std::uint32_t to) {
    const storage::DiskSlot slot = state.diskTable.slot(disk);
    std::vector<Row> rows;
    for (std::uint32_t i = from; i < std::min(to, slot.partitionCount); ++i) {
        const auto& e = slot.partitions[i];
        rows.push_back({i + 1, slot.partitionTypes[i], e.startSector, e.pastEnd(), state.tree.text(e.treeItem),
                        e.missingSectors()});
    }
    return rows;
}

Json rowsJson(const std::vector<Row>& rows) {
    Json out = Json::array();
    for (const Row& r : rows) {
        Json row{{"number", r.number},
                 {"fileSystem", r.fileSystem},
                 {"startSector", r.start},
                 {"endSector", r.end},
                 {"lastSector", r.end > r.start ? r.end - 1 : r.start},
                 {"itemText", r.itemText}};
        if (r.missing != 0) {
            row["cut"] = true;
            row["missingSectors"] = r.missing;
        }
        out.push_back(std::move(row));
    }
    return out;
}

// A stopped search ends as every stopped command does, after its output.
void stoppedEnd(const search::partitions::PartitionSearchResult& result) {
    if (result.stopped)
        throw StoppedResult(fmt::format("partition search stopped; the {} partition(s) found so far are listed",
                                        result.found.size()));
}

void runPartitions(CliContext& ctx, const PartitionsOptions& opts) {
    ctx.prepare();
    const ResolvedSource source = ctx.resolveSource(opts.source);
    const auto mode = search::partitions::partitionScanModeNamed(opts.mode);
    if (!mode) throw UserError("unknown partition search mode " + opts.mode + ": standard, advanced or cylinder");
    auto state = listDrives(ctx);
    const std::uint32_t listedCount = state->diskTable.partitionCount(source.diskNumber);
    const auto result = searchPartitions(ctx, *state, source.diskNumber, *mode);
    const auto listed = rowsOf(*state, source.diskNumber, 0, listedCount);
    const auto found = rowsOf(*state, source.diskNumber, listedCount, storage::kPartitionsPerDisk);
    std::string message = search::partitions::partitionSearchResultText(result.found.size(), source.diskNumber);
    if (result.stopped) message = "Partition search stopped. " + message;
    if (opts.json) {
        Json out{{"listed", rowsJson(listed)}, {"found", rowsJson(found)}, {"message", message}};
        if (result.stopped) out["stopped"] = true;
        std::cout << out.dump(2) << "\n";
        stoppedEnd(result);
        return;
    }
    std::cout << fmt::format("Disk {} ({}, {} sectors)\n", source.diskNumber, source.backingPath, source.totalSectors);
    auto print = [](const Row& r, const char* mark) {
        const std::string cut =
            r.missing != 0 ? fmt::format("  (cut: {} sectors missing past the disk's end)", r.missing) : "";
        std::cout << fmt::format("  {:<28} {:<6} start {:>12}  end {:>12}{}{}\n", r.itemText, r.fileSystem, r.start,
                                 r.end, mark, cut);
    };
    for (const Row& r : listed) print(r, "");
    for (const Row& r : found) print(r, "  (found)");
    std::cout << message << "\n";
    stoppedEnd(result);
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<PartitionsOptions>();
    auto* cmd =
        app.add_subcommand("partitions", "search a disk for lost partitions and list them with the listed ones");
    addSourceOptions(cmd, opts->source, false);
    // The check rejects any other word during parsing, before a disk is touched.
    cmd->add_option("--mode", opts->mode, "standard (default), advanced or cylinder")
        ->check(CLI::IsMember({"standard", "advanced", "cylinder"}));
    cmd->add_flag("--json", opts->json, "one JSON document");
    cmd->callback([&ctx, opts] { runPartitions(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
