#include "cli/scan_log_cli.h"

#include <fmt/format.h>

#include "app/basic_scan_log.h"
#include "app/messages.h"
#include "cli/drive_listing_cli.h"
#include "platform/device_registry.h"
#include "scanlog/scan_log_loader.h"
#include "scanlog/scan_log_writer.h"
#include "search/deep/deep_search.h"

namespace salvage::cli {

namespace {

// A shared message as one line.
std::string oneLine(std::string text) {
    for (auto pos = text.find("\n\n"); pos != std::string::npos; pos = text.find("\n\n")) text.replace(pos, 2, " ");
    return text;
}

// Bytes per sector of the source a scan read, as its log records it.
std::uint32_t sourceSectorSize(CliContext& ctx, const std::string& devicePath) {
    const auto device = ctx.app.reader.openDevice(devicePath);
    return device ? device->sectorSize() : static_cast<std::uint32_t>(kSectorSize);
}

}  // namespace

void saveBasicScanLog(CliContext& ctx, const CliBasicScan& scan, const std::string& path) {
    const auto& state = *scan.state;
    const auto drives = listDrives(ctx);
    const auto s =
        app::basicScanLogState(state, app::logDriveLists(*drives),
                               fmt::format("{} volume at sectors {} to {}", fileSystemName(state.target.fileSystem),
                                           state.target.firstSector, state.target.endSector),
                               sourceSectorSize(ctx, state.target.devicePath));
    if (!s)
        throw UserError(
            fmt::format("cannot write scanning log {}: disk {} is not listed", path, state.target.diskNumber));
    const scanlog::SaveResult saved = scanlog::saveScanLog(path, *s, state.records);
    if (!saved.ok()) throw UserError(fmt::format("cannot write scanning log {}: {}", path, saved.errorText));
}

CliBasicScan loadBasicScanLog(CliContext& ctx, const std::string& path) {
    ctx.prepare();
    const auto drives = listDrives(ctx);
    const scanlog::DriveCatalogue catalogue{drives->diskIdentities, drives->volumeList};
    scanlog::LoadOptions options;
    options.screen = scanlog::kBasicScreen;
    options.drives = &catalogue;

    CliBasicScan scan;
    scanlog::LoadedScanLog log = scanlog::loadScanLog(path, options, scan.state->records);
    if (log.status == scanlog::LoadStatus::HandOver) {
        // A Deep Search log: loaded as the Deep Search screen loads it.
        scan.state = std::make_shared<search::DeepSearchState>();
        options.screen = scanlog::kDeepScreen;
        log = scanlog::loadScanLog(path, options, scan.state->records);
    }
    auto& state = *scan.state;
    switch (log.status) {
        case scanlog::LoadStatus::Loaded:
            break;
        case scanlog::LoadStatus::CannotOpen:
            throw UserError(fmt::format("cannot open scanning log {}", path));
        case scanlog::LoadStatus::HandOver:
            throw UserError(fmt::format("scanning log {} holds Deep Search results", path));
        case scanlog::LoadStatus::MediaMoved:
            throw UserError(fmt::format("{}: {}", path, oneLine(app::msg::MediaMoved)));
        case scanlog::LoadStatus::InvalidLog:
            throw UserError(fmt::format("{}: {}", path, oneLine(app::msg::InvalidLog)));
    }
    scan.source.target = log.state.target;
    scan.source.source.devicePath = log.state.target.devicePath;
    if (const auto disk = platform::physicalDriveNumber(log.state.target.devicePath)) {
        scan.source.source.diskNumber = *disk;
        scan.source.source = ctx.resolveSource(fmt::format("disk:{}", *disk));
    }
    ctx.app.currentMode = log.state.deepSearch() ? SearchMode::Deep : SearchMode::Basic;
    app::adoptBasicScanLog(ctx.app.reader, state, log.state);
    return scan;
}

}  // namespace salvage::cli
