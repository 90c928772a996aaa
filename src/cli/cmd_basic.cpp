// basic SOURCE [selection] [--fs NAME] [--json] [--depth N]: Basic Search;
// prints the results tree and the completion text.

#include "cli/basic_scan_cli.h"
#include "cli/scan_log_cli.h"
#include "cli/scan_output.h"
#include "cli/search_hint_cli.h"

#include <iostream>

namespace salvage::cli {
namespace {

// Adds the basic subcommand and carries it out: the options fill one struct, a scan runs on the
// chosen source, and its results are logged if asked, then printed as a tree or JSON with a search
// hint if there is one. The check for a stopped scan comes last, so a scan cut short still has its
// log and output.
struct BasicOptions {
    SourceOptions source;
    bool json = false;
    int depth = -1;
    std::string log;  // --log FILE: write a scanning log after the scan
};

void runBasic(CliContext& ctx, const BasicOptions& opts) {
    CliBasicScan scan = runBasicScanCli(ctx, opts.source);
    if (!opts.log.empty()) saveBasicScanLog(ctx, scan, opts.log);
    ScanOutput output;
    output.json = opts.json;
    output.depth = opts.depth;
    const auto hint = searchHintFor(ctx, scan, opts.source);
    // In JSON mode the hint becomes a member of the printed document; in text mode it follows the
    // tree.
    if (hint && opts.json) output.extraJson["hint"] = hintJson(*hint);
    printScanResults(ctx, scan, output);
    if (hint && !opts.json) std::cout << hintText(*hint);
    endIfStopped(scan, "basic",
                 opts.log.empty() ? "the folders found until then are printed"
                                  : "the folders found until then are printed and kept in " + opts.log +
                                        ", marked stopped");
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    // Shared, because parsing and the callback come after this lambda has returned.
    auto opts = std::make_shared<BasicOptions>();
    auto* cmd = app.add_subcommand("basic", "Basic Search: list live, deleted and lost folders of a volume");
    addSourceOptions(cmd, opts->source, true);
    cmd->add_flag("--json", opts->json, "print JSON");
    cmd->add_option("--depth", opts->depth, "print the tree this many levels deep");
    cmd->add_option("--log", opts->log, "write a scanning log of the results to FILE");
    cmd->callback([&ctx, opts] { runBasic(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
