// image SOURCE [selection] --out IMAGE [--map MAPFILE] [--retries N] [--reverse] [--no-scrape]:
// copies a failing source into an image file, the good areas first, with a
// map of what was read that a later run goes on from.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/imaging_status.h"
#include "cli/cli_context.h"
#include "cli/progress_line.h"
#include "cli/scan_target_cli.h"
#include "common/bytes.h"
#include "imaging/image_session.h"

namespace salvage::cli {
namespace {

// Copies a source, or a chosen part of it, into an image file and reports how much was rescued.
// runImage turns the options into a byte range and a request, has ImageSession prepare it, then
// runs the copy while a progress line samples the same RescueProgress object. The map belongs to
// the session and is read before the run for its size and after it for the summary. A complete
// copy returns normally; a partial, stopped or failed one leaves by its own exception.
struct ImageOptions {
    SourceOptions source;
    std::string out;
    std::string map;
    int retries = 0;
    bool reverse = false;
    bool noScrape = false;
    std::uint32_t blockKiB = 1024;
    std::uint32_t mapIntervalMs = 5000;
    std::uint64_t stopAfter = 0;
};

// Rebuilds the command as text for the request. The options after --out appear only where they
// differ from their defaults: retries 3 with reverse adds " --retries 3 --reverse", and retries 0
// adds nothing.
std::string commandLineOf(const ImageOptions& o) {
    std::string line = "salvage-cli image " + o.source.source + " --out " + o.out;
    if (!o.map.empty()) line += " --map " + o.map;
    if (o.retries > 0) line += fmt::format(" --retries {}", o.retries);
    if (o.reverse) line += " --reverse";
    if (o.noScrape) line += " --no-scrape";
    return line;
}

// Sums the map by block status. The parts on unscraped and untried bytes show up only when they
// are above zero, so a finished run gives a short line.
std::string summaryText(const imaging::RescueMap& map) {
    using imaging::BlockStatus;
    const std::uint64_t rescued = map.bytesWith(BlockStatus::Finished);
    const std::uint64_t bad = map.bytesWith(BlockStatus::Bad);
    // Areas not yet trimmed count as not scraped too.
    const std::uint64_t unscraped = map.bytesWith(BlockStatus::NonScraped) + map.bytesWith(BlockStatus::NonTrimmed);
    const std::uint64_t untried = map.bytesWith(BlockStatus::NonTried);
    // An empty map counts as 100 percent, which avoids dividing zero by zero. 750 of 1000 bytes
    // give 75.0000%.
    const double percent = map.size() ? 100.0 * static_cast<double>(rescued) / static_cast<double>(map.size()) : 100.0;
    std::string text =
        fmt::format("rescued {} of {} bytes ({:.4f}%); bad: {} bytes in {} area{}", rescued, map.size(), percent, bad,
                    map.areasWith(BlockStatus::Bad), map.areasWith(BlockStatus::Bad) == 1 ? "" : "s");
    if (unscraped > 0) text += fmt::format("; not scraped: {} bytes", unscraped);
    if (untried > 0) text += fmt::format("; not tried: {} bytes", untried);
    return text;
}

void runImage(CliContext& ctx, const ImageOptions& opts) {
    imaging::ImageRequest request;
    // One of these is enough to image a range; with none of them the request keeps its default
    // bounds.
    const bool selection = opts.source.partition || opts.source.start || opts.source.end || opts.source.volume;
    if (selection) {
        CliScanTarget target = makeScanTarget(ctx, opts.source, SearchMode::None);
        const auto file = ctx.app.registry->resolve(target.target.devicePath);
        // The resolved file is preferred, with the backing path as fallback when the registry
        // resolves nothing.
        request.sourcePath = file ? *file : target.source.backingPath;
        // The request counts in bytes and the target in sectors: first sector 100 and end sector
        // 150 become 100 and 150 times kSectorSize.
        request.firstByte = target.target.firstSector * kSectorSize;
        request.endByte = target.target.endSector * kSectorSize;
    } else {
        request.sourcePath = ctx.resolveSource(opts.source).backingPath;
    }
    request.imagePath = opts.out;
    request.mapPath = opts.map;
    request.commandLine = commandLineOf(opts);
    request.options.retries = opts.retries;
    request.options.reverse = opts.reverse;
    request.options.scrape = !opts.noScrape;
    // The option's range ends at 65536 KiB, so the product is at most 67108864 and fits in 32
    // bits. Raising that limit needs a look at this line.
    request.options.blockSize = opts.blockKiB * 1024u;
    request.options.saveInterval = std::chrono::milliseconds(opts.mapIntervalMs);
    request.options.stopAfter = opts.stopAfter;

    std::string error;
    auto session = imaging::ImageSession::prepare(request, error);
    // No session means nothing can be copied; prepare has put the reason into error.
    if (!session) throw UserError(error);
    // Notes go to standard error, and --quiet drops them.
    if (!ctx.global.quiet) {
        fmt::print(stderr, "image: {} to {}, map {}{}{}\n", request.sourcePath, request.imagePath, session->mapPath(),
                   session->resumed() ? ", going on from the map" : "",
                   session->directRead() ? "" : " (the source is read through the page cache: O_DIRECT refused)");
    }

    imaging::RescueProgress progress;
    // Published before the run, so the first progress sample already counts what a resumed map
    // holds.
    progress.publish(session->map());
    app::ImagingStatusMeter meter;
    ProgressLine line("image", ctx.global.quiet);
    const std::uint64_t size = session->map().size();
    // From 16 MiB up the progress counts in MiB, below that in KiB, so a small image still shows
    // movement: 10 MiB is shown as 10240 KiB. The divisions round down.
    const std::uint64_t unit = size >= (std::uint64_t{16} << 20) ? (1u << 20) : 1024u;
    const char* unitName = unit == 1024u ? "KiB" : "MiB";
    imaging::RescueResult result;
    // The first callable does the copy, the second redraws the line, and the third asks for a stop
    // by setting a flag in the shared progress. result is filled by reference, so it may be read
    // only once runWithProgress has returned.
    runWithProgress([&] { result = session->run(progress); },
                    [&] {
                        const app::ImagingStatus status = meter.sample(progress);
                        // The line advances by bytes tried, not bytes rescued, so it moves on
                        // through unreadable areas as well.
                        line.update(status.tried / unit, size / unit, unitName, app::imagingStatusText(status));
                    },
                    [&] { progress.stopRequested = true; });
    // Closes the progress line before a summary or an error message follows.
    line.finish();

    const std::string summary = summaryText(session->map());
    // Every outcome but Complete leaves by an exception, so the caller can tell them apart. Both
    // the partial and the stopped message name the map, which is what a later run needs in order
    // to go on.
    switch (result.outcome) {
        case imaging::RescueOutcome::Complete:
            if (!ctx.global.quiet) fmt::print(stderr, "image: done: {}\n", summary);
            return;
        case imaging::RescueOutcome::Partial:
            throw PartialResult(fmt::format("image: {}; the bad sectors are zeros in {} and listed in the map {}",
                                            summary, request.imagePath, session->mapPath()));
        case imaging::RescueOutcome::Stopped:
            throw StoppedResult(fmt::format("image: stopped: {}; run the same command again to go on from the map {}",
                                            summary, session->mapPath()));
        default:
            throw UserError(session->failureText(result));
    }
}

// Adds its source options one by one, so the command offers just the selections that imaging can
// use. The callback shares ownership of opts, which the parser fills after this lambda has ended.
const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<ImageOptions>();
    opts->source.findMap = false;
    auto* cmd = app.add_subcommand(
        "image",
        "copy a failing disk into an image file, good areas first, keeping a map of what could not be read "
        "(exit status 3 when some sectors stayed unreadable)");
    auto* src = cmd->add_option("SOURCE", opts->source.source, "block device, disk image file or disk:N")->required();
    (void)src;
    auto* partition = cmd->add_option("-p,--partition", opts->source.partition,
                                      "image only the N-th partition listed under the disk (from 1)");
    auto* start = cmd->add_option("--start", opts->source.start, "first sector of a range to image");
    auto* end = cmd->add_option("--end", opts->source.end, "sector one past the end of the range");
    // A volume is already a complete selection, so the parser refuses it together with a partition
    // or a range. The option pointers above are kept for these exclusions.
    cmd->add_option("--volume", opts->source.volume, "image a logical drive by its id as 'drives' lists it")
        ->excludes(partition)
        ->excludes(start)
        ->excludes(end);
    cmd->add_option("--out", opts->out, "the image file to write")->required();
    cmd->add_option("--map", opts->map,
                    "the map file (default IMAGE.map); an existing one is gone on with, so an interrupted run resumes");
    cmd->add_option("--retries", opts->retries, "further passes over the bad sectors")->check(CLI::Range(0, 1000));
    cmd->add_flag("--reverse", opts->reverse, "read the bad sectors' retry passes from the end backwards");
    cmd->add_flag("--no-scrape", opts->noScrape, "leave the inside of failed areas unread (faster; less is rescued)");
    cmd->add_option("--block-size", opts->blockKiB, "KiB per read of the copy passes (default 1024)")
        ->check(CLI::Range(4u, 65536u));
    // For the tests that stop a run part way: how often the map is saved.
    cmd->add_option("--map-interval", opts->mapIntervalMs, "milliseconds between saves of the map (default 5000)")
        ->check(CLI::Range(10u, 60000u))
        ->group("");
    // Likewise: ends the run as Ctrl+C would once it has read that many bytes.
    cmd->add_option("--stop-after", opts->stopAfter, "stop once this many bytes were read")->group("");
    cmd->callback([&ctx, opts] { runImage(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
