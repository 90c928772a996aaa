// deep SOURCE [selection] --fs NAME [--log FILE] [--json] [--depth N]: Deep
// Search; prints the rebuilt trees, the FAT file systems found with their
// geometry, and the completion text.

#include <fmt/format.h>

#include "cli/basic_scan_cli.h"
#include "cli/scan_log_cli.h"
#include "cli/scan_output.h"
#include "search/deep/deep_search.h"

namespace salvage::cli {
namespace {

// Runs a Deep Search for one command line and prints what it found. The registered object hooks
// the subcommand into the parser; its callback hands the parsed options to runDeep, which scans,
// saves the log if one was asked for, prints, and only then reports a stopped scan. Each file
// system row becomes both a JSON object and a text line, and both go to printScanResults along
// with the json flag.
struct DeepOptions {
    SourceOptions source;
    bool json = false;
    int depth = -1;
    std::string log;
};

// Keys come out in the order they are assigned, since ordered_json keeps insertion order. The
// number is the caller's, counted from 1.
nlohmann::ordered_json fileSystemJson(std::size_t number, const FatSystemRow& row) {
    nlohmann::ordered_json j;
    j["number"] = number;
    j["fileSystem"] = fileSystemName(row.PartType);
    j["Sector"] = row.Sector;
    j["SPF"] = row.SPF;
    j["SPC"] = row.SPC;
    j["RootSectors"] = row.RootSectors;
    j["RootStart"] = row.RootStart;
    j["ReserveSectors"] = row.ReserveSectors;
    j["Cluster0Start"] = row.Cluster0Start;
    j["firstFAT"] = row.firstFAT;
    j["secondFAT"] = row.secondFAT;
    j["TotalSectors"] = row.TotalSectors;
    return j;
}

void runDeep(CliContext& ctx, DeepOptions opts) {
    opts.source.deep = true;
    CliBasicScan scan = runDeepScanCli(ctx, opts.source);
    // Saved before printing and before endIfStopped, so a stopped scan still leaves its log; the
    // stop message below relies on that.
    if (!opts.log.empty()) saveBasicScanLog(ctx, scan, opts.log);
    ScanOutput output;
    output.kind = SearchMode::Deep;
    output.json = opts.json;
    output.depth = opts.depth;
    const auto systems = scan.state->fileSystems.rows();
    // An explicit array, so that no rows print as [] and not as null.
    auto list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < systems.size(); ++i) {
        const auto& r = systems[i];
        list.push_back(fileSystemJson(i + 1, r));
        // A row whose TotalSectors is 0 reads "boot sector not found" whatever its Sector holds;
        // otherwise Sector 2048 reads "boot sector at sector 2048".
        output.extraText += fmt::format(
            "file system {}: {}, boot sector {}, {} sectors per cluster, cluster 0 at sector {}, FAT at {} and {} "
            "({} sectors each), root {}{}\n",
            i + 1, fileSystemName(r.PartType),
            r.TotalSectors ? fmt::format("at sector {}", r.Sector) : std::string("not found"), r.SPC, r.Cluster0Start,
            r.firstFAT, r.secondFAT, r.SPF, r.RootStart, r.fatSearched ? ", FAT searched for" : "");
    }
    // Said only for a target whose file system the search analyses; for others an empty list tells
    // nothing.
    if (systems.empty() && search::deepSearchAnalysesFileSystems(scan.state->targetNow().fileSystem))
        output.extraText = "no FAT file system found\n";
    output.extraJson["fileSystems"] = list;
    printScanResults(ctx, scan, output);
    // Comes last because its text says the folders are already printed.
    endIfStopped(scan, "deep",
                 opts.log.empty() ? "the folders found until then are printed"
                                  : "the folders found until then are printed and kept in " + opts.log +
                                        ", marked stopped");
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<DeepOptions>();
    auto* cmd = app.add_subcommand(
        "deep", "Deep Search: read every sector of the selection for the folders and files of the --fs file system (FAT16, "
        "FAT32, exFAT or NTFS), lost or reformatted ones too");
    addSourceOptions(cmd, opts->source, true);
    // addSourceOptions must have run first: get_option throws for an option not yet added.
    cmd->get_option("--fs")->required();
    addCarveUnclaimedOption(cmd, opts->source);
    cmd->add_flag("--json", opts->json, "print JSON");
    cmd->add_option("--depth", opts->depth, "print the tree this many levels deep");
    cmd->add_option("--log", opts->log, "write a Deep scanning log of the results to FILE");
    cmd->callback([&ctx, opts] { runDeep(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
