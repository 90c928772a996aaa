// log info FILE [--json]: the header, drive reference, scan target and counts
// of a scanning log, read without a drive or a screen.

#include <fmt/format.h>

#include <iostream>

#include "cli/cli_context.h"
#include "cli/scan_target_cli.h"
#include "scanlog/scan_log_loader.h"

namespace salvage::cli {
namespace {

// Loads a scanning log and prints what it says about itself, as JSON or as text. Every load
// failure becomes a UserError before any output starts, so the printing code can count on a loaded
// log. Both forms draw on the same state and counts, and a field added to one normally belongs in
// the other.
struct LogInfoOptions {
    std::string file;
    bool json = false;
};

// Any value other than kDeepScreen reads as Basic Search; the text form prints the raw number
// beside the name.
const char* screenName(std::uint32_t screen) { return screen == scanlog::kDeepScreen ? "Deep Search" : "Basic Search"; }

void runLogInfo(CliContext&, const LogInfoOptions& opts) {
    scanlog::LoadOptions options;
    options.screen = 0;  // whichever screen the log names
    // Owns everything printed below, so it has to outlive the reference s.
    const scanlog::LoadedScanLog log = scanlog::loadScanLog(opts.file, options);
    // Only Loaded gets past this switch. That makes it the guard for log.records, which is
    // dereferenced further down without a test.
    switch (log.status) {
        case scanlog::LoadStatus::Loaded:
            break;
        case scanlog::LoadStatus::CannotOpen:
            throw UserError(fmt::format("cannot open scanning log {}", opts.file));
        // With no screen asked for, this status is reported as a log that names neither search.
        case scanlog::LoadStatus::MediaMoved:
            throw UserError(fmt::format("scanning log {} names neither Basic nor Deep Search", opts.file));
        // Any other status, including one added later, is reported as an invalid log.
        default:
            throw UserError(
                fmt::format("scanning log {} is invalid: not a scanning log, or damaged or cut short", opts.file));
    }
    const scanlog::ScanLogState& s = log.state;
    // Two forms are printed: Logical gives LOG, and every other kind is shown as PHY.
    const bool logical = s.drive.kind == scanlog::DriveReference::Kind::Logical;
    // Counted from the records as loaded, and printed beside the nodeCount that the loader
    // reports.
    const std::uint64_t folders = log.records->tree.folderNodeCount();
    const std::uint64_t entries = log.records->entries.size();

    if (opts.json) {
        nlohmann::ordered_json doc;
        // Nested braces whose pairs begin with a string make a JSON object, so each of these
        // blocks is an object and not an array.
        doc["header"] = {{"selectionKind", s.selectionKind},
                         {"formatMark", s.formatMark},
                         {"diskModel", s.diskModel},
                         {"screen", s.screen}};
        // The keys depend on the form: volumePath and partitionEnd for LOG, diskIdentity and
        // diskNumber for PHY. A reader of the JSON has to look at "form" first.
        if (logical)
            doc["drive"] = {
                {"form", "LOG"}, {"volumePath", s.drive.volumePath}, {"partitionEnd", s.drive.partitionEnd}};
        else
            doc["drive"] = {
                {"form", "PHY"}, {"diskIdentity", s.drive.diskIdentity}, {"diskNumber", s.drive.diskNumber}};
        doc["target"] = scanTargetJson(s.target);
        doc["workingParams"] = partitionParamsJson(s.workingParams);
        // Extended after the call, so "fileSystem" follows the partition parameters. workingParams
        // above goes in without one.
        auto tp = partitionParamsJson(s.target.targetParams);
        tp["fileSystem"] = fileSystemName(s.targetFileSystem);
        doc["targetParams"] = tp;
        doc["counts"] = {{"nodeCount", log.nodeCount},
                         {"folderNodes", folders},
                         {"entryRecords", entries},
                         {"fileSystemRows", s.fileSystems.size()},
                         {"partitionContextRows", s.partitionContext.size()}};
        doc["scanDescription"] = s.scanDescription;
        doc["volumeStart"] = s.volumeStart;
        doc["sectorSize"] = s.sectorSize;
        // A scan stopped by the user keeps where it stopped.
        doc["stopped"] = s.stopped.has_value();
        // The two sector keys exist only when "stopped" is true; without this test an empty
        // optional would be read.
        if (s.stopped) {
            doc["stoppedAtSector"] = s.stopped->sector;
            doc["stoppedRangeEnd"] = s.stopped->endSector;
        }
        std::cout << doc.dump(2) << "\n";
        // Keeps the output to a single JSON document by skipping the text form.
        return;
    }
    std::cout << fmt::format("Scanning log {}\n", opts.file);
    std::cout << fmt::format("  selectionKind: {}\n  formatMark: {}\n  diskModel: {}\n  screen: {} ({})\n",
                             s.selectionKind, s.formatMark, s.diskModel, s.screen, screenName(s.screen));
    if (logical)
        std::cout << fmt::format("Drive reference LOG\n  volumePath: {}\n  partitionEnd: {}\n", s.drive.volumePath,
                                 s.drive.partitionEnd);
    else
        std::cout << fmt::format("Drive reference PHY\n  diskIdentity: {}\n  diskNumber: {}\n", s.drive.diskIdentity,
                                 s.drive.diskNumber);
    std::cout << "Scan target\n" << scanTargetText(s.target);
    std::cout << "workingParams\n" << partitionParamsText(s.workingParams);
    // The file system stands in the heading here, where the JSON form has it as a key of the
    // block.
    std::cout << "targetParams (" << fileSystemName(s.targetFileSystem) << ")\n"
              << partitionParamsText(s.target.targetParams);
    std::cout << fmt::format(
        "Counts\n  nodeCount: {}\n  folderNodes: {}\n  entryRecords: {}\n  fileSystemRows: {}\n"
        "  partitionContextRows: {}\n",
        log.nodeCount, folders, entries, s.fileSystems.size(), s.partitionContext.size());
    std::cout << fmt::format("scanDescription: {}\nvolumeStart: {}\nsectorSize: {}\n", s.scanDescription, s.volumeStart,
                             s.sectorSize);
    // A log stopped at sector 5000 of a range ending at 20000 prints "stopped at sector 5000 of
    // 20000"; a log without a stop record prints "complete".
    std::cout << (s.stopped ? fmt::format("scan: stopped at sector {} of {} (the results end there)\n",
                                          s.stopped->sector, s.stopped->endSector)
                            : std::string("scan: complete\n"));
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto* log = app.add_subcommand("log", "scanning-log files");
    // Exactly one subcommand has to follow, so "log" alone is a usage error. The callback sits on
    // "info", as the parent does no work itself.
    log->require_subcommand(1);
    auto opts = std::make_shared<LogInfoOptions>();
    auto* info = log->add_subcommand("info", "header, drive reference, scan target and counts of a scanning log");
    info->add_option("FILE", opts->file, "the scanning log")->required();
    info->add_flag("--json", opts->json, "one JSON document");
    info->callback([&ctx, opts] { runLogInfo(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
