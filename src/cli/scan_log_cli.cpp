#include "cli/scan_log_cli.h"

#include <fmt/format.h>

#include "app/messages.h"
#include "cli/drive_listing_cli.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/volume_reader.h"
#include "platform/device_registry.h"
#include "scanlog/scan_log_loader.h"
#include "scanlog/scan_log_writer.h"

namespace salvage::cli {

namespace {

// A shared message as one line.
std::string oneLine(std::string text) {
    for (auto pos = text.find("\n\n"); pos != std::string::npos; pos = text.find("\n\n")) text.replace(pos, 2, " ");
    return text;
}

}  // namespace

void saveBasicScanLog(CliContext& ctx, const CliBasicScan& scan, const std::string& path) {
    const auto& state = *scan.state;
    scanlog::ScanLogState s;
    s.screen = scanlog::kBasicScreen;
    s.selectionKind = state.target.selectionKind;
    s.target = state.target;
    s.workingParams = state.workingParams;
    s.targetFileSystem = state.target.fileSystem;
    s.scanDescription = fmt::format("{} volume at sectors {} to {}", state.target.fileSystem, state.target.firstSector,
                                    state.target.endSector);

    const auto drives = listDrives(ctx);
    if (s.selectionKind == "Logical") {
        s.drive.kind = scanlog::DriveReference::Kind::Logical;
        s.drive.volumePath = state.target.devicePath;
        s.drive.partitionEnd = state.target.partitionEnd;
    } else {
        // The disk's identity as the listing keeps it: model||size||sectors||number.
        const std::string suffix = fmt::format("||{}", state.target.diskNumber);
        for (const auto& identity : drives->diskIdentities)
            if (identity.ends_with(suffix)) s.drive.diskIdentity = identity;
        if (s.drive.diskIdentity.empty())
            throw UserError(
                fmt::format("cannot write scanning log {}: disk {} is not listed", path, state.target.diskNumber));
        s.drive.diskNumber = state.target.diskNumber;
        s.diskModel = s.drive.diskIdentity.substr(0, s.drive.diskIdentity.find("||"));
    }
    const scanlog::SaveResult saved = scanlog::saveScanLog(path, s, state.records);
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
    auto& state = *scan.state;
    const scanlog::LoadedScanLog log = scanlog::loadScanLog(path, options, state.records);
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
    state.target = log.state.target;
    state.workingParams = log.state.workingParams;
    state.finished = true;
    scan.source.target = state.target;
    scan.source.source.devicePath = state.target.devicePath;
    if (const auto disk = platform::physicalDriveNumber(state.target.devicePath)) {
        scan.source.source.diskNumber = *disk;
        scan.source.source = ctx.resolveSource(fmt::format("disk:{}", *disk));
    }
    ctx.app.reader.currentMode = 1;
    if (state.target.fileSystem == "NTFS") {
        // The MFT's own runs are not in the log: read them from the volume.
        const auto& p = state.target.targetParams;
        fs::VolumeReader volume{ctx.app.reader, state.target.devicePath};
        fs::ntfs::buildMftRunList(volume, p.Cluster0Start, p.mftStart, p.SPC, state.mftRunList);
    }
    return scan;
}

}  // namespace salvage::cli
