// params SOURCE [selection] [--fs NAME] [--json]: the scan target and the
// partition parameters, computed as Basic Search computes them.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/scan_texts.h"
#include "cli/cli_context.h"
#include "cli/progress_line.h"
#include "cli/scan_target_cli.h"
#include "common/file_system_kind.h"
#include "fs/boot_params.h"
#include "fs/driver.h"
#include "search/scan_request.h"

namespace salvage::cli {
namespace {

struct ParamsOptions {
    SourceOptions source;
    bool json = false;
};

// Runs the fallback sweep on a worker while this thread prints its progress
// at most once per second; Ctrl+C ends the program as usual.
bool estimateWithProgress(fs::ParamsJob& job, bool quiet) {
    ScanProgress progress;
    job.progress = &progress;
    bool solved = false;
    // Counting from now means the first line appears after a full second at the earliest, so a
    // short sweep prints nothing.
    auto last = std::chrono::steady_clock::now();
    runWithProgress([&] { solved = fs::estimateFatParameters(job); },
                    [&] {
                        const auto now = std::chrono::steady_clock::now();
                        if (quiet || now - last < std::chrono::seconds(1)) return;
                        last = now;
                        std::fprintf(stderr, "params: %llu %s\n",
                                     static_cast<unsigned long long>(progress.currentSector.load()),
                                     app::scanStatusText(progress.status(), progress.currentSector.load()).c_str());
                    },
                    {});
    // progress lives on this function's stack while the job belongs to the caller, so the pointer
    // is cleared before it would dangle.
    job.progress = nullptr;
    return solved;
}

void runParams(CliContext& ctx, const ParamsOptions& opts) {
    CliScanTarget cli = makeScanTarget(ctx, opts.source, SearchMode::Basic);
    fs::ScanTarget& target = cli.target;
    fs::PartitionParams working;
    bool bootSectorUnusable = false;
    target.targetParams = {};

    // The job fills working and bootSectorUnusable, which are read again below, so both must
    // outlive the solving call.
    fs::ParamsJob job(ctx.app.reader, target, working, bootSectorUnusable);
    const fs::Driver* driver = fs::driverFor(target.fileSystem);
    const bool scansWithoutParams = driver && driver->scansWithoutParams();
    // The lambda is the fallback for geometry that has to be estimated. The returned source tells
    // which way gave the parameters, and None means that neither did.
    const search::ParamsSource source = search::solvePartitionParameters(
        job, [&ctx](fs::ParamsJob& j) { return estimateWithProgress(j, ctx.global.quiet); });
    bool ok = source != search::ParamsSource::None;
    const bool estimated = source == search::ParamsSource::DirectoryClusters;
    // This has to come before the check below: with such a driver a result of None is no error,
    // and the command prints whatever working holds.
    if (scansWithoutParams) ok = true;  // the exFAT reader proceeds with what was stored
    if (!ok)
        throw UserError(fmt::format("Unable to calculate partition parameters of the {} volume at sector {} of {}",
                                    fileSystemText(cli), target.firstSector, cli.source.backingPath));
    // Copied before any output, because the target is printed too. From here on targetParams and
    // working hold the same figures.
    target.targetParams = working;

    if (opts.json) {
        nlohmann::ordered_json doc;
        doc["target"] = scanTargetJson(target);
        doc["workingParams"] = partitionParamsJson(working);
        auto tp = partitionParamsJson(target.targetParams);
        // The target's copy differs from workingParams only by this added key.
        tp["fileSystem"] = fileSystemName(target.fileSystem);
        doc["targetParams"] = tp;
        doc["bootSectorUnusable"] = bootSectorUnusable;
        doc["estimated"] = estimated;
        std::cout << doc.dump(2) << "\n";
    } else {
        std::cout << "target:\n" << scanTargetText(target);
        std::cout << "workingParams:\n" << partitionParamsText(working);
        std::cout << "targetParams (" << fileSystemName(target.fileSystem) << "):\n"
                  << partitionParamsText(target.targetParams);
        if (estimated) std::cout << "geometry calculated from directory clusters (boot sector unusable)\n";
    }
    std::cout.flush();
    // The flush above pushes buffered text out first, so a full disk or closed output is noticed
    // here instead of ending as success.
    if (!std::cout) throw UserError("cannot write to standard output");
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    // Parsing fills the options after this lambda has returned. The callback holds a share of the
    // pointer, which keeps them alive until runParams reads them.
    auto opts = std::make_shared<ParamsOptions>();
    auto* cmd = app.add_subcommand("params", "show the scan target and the partition parameters");
    addSourceOptions(cmd, opts->source, true);
    cmd->add_flag("--json", opts->json, "one JSON document on standard output");
    cmd->callback([&ctx, opts] { runParams(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
