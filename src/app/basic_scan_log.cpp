#include "app/basic_scan_log.h"

#include <fmt/format.h>

#include "fs/ntfs/mft_run_list.h"
#include "fs/volume_reader.h"
#include "storage/drive_listing.h"

namespace salvage::app {

LogDriveLists listLogDrives(storage::SectorReader& reader, const ProductProfile& profile) {
    storage::DriveState drives;
    storage::ListingOptions options;
    options.allDisksProfile = profile.allDisksProfile;
    storage::listAllDrives(drives, reader, options);
    return {drives.diskIdentities, drives.volumeList};
}

std::optional<scanlog::ScanLogState> basicScanLogState(const search::BasicSearchState& scan,
                                                       std::span<const std::string> diskIdentities,
                                                       std::string scanDescription) {
    scanlog::ScanLogState s;
    s.screen = scanlog::kBasicScreen;
    s.selectionKind = std::string(selectionKindName(scan.target.selectionKind));
    s.target = scan.target;
    s.workingParams = scan.workingParams;
    s.targetFileSystem = scan.target.fileSystem;
    s.scanDescription = std::move(scanDescription);

    if (scan.target.selectionKind == SelectionKind::Logical) {
        s.drive.kind = scanlog::DriveReference::Kind::Logical;
        s.drive.volumePath = scan.target.devicePath;
        s.drive.partitionEnd = scan.target.partitionEnd;
        return s;
    }
    // The identity ends in "||" and the disk number.
    const std::string suffix = fmt::format("||{}", scan.target.diskNumber);
    for (const auto& identity : diskIdentities)
        if (identity.ends_with(suffix)) s.drive.diskIdentity = identity;
    if (s.drive.diskIdentity.empty()) return std::nullopt;
    s.drive.diskNumber = scan.target.diskNumber;
    s.diskModel = s.drive.diskIdentity.substr(0, s.drive.diskIdentity.find("||"));
    return s;
}

void adoptBasicScanLog(storage::SectorReader& reader, search::BasicSearchState& scan,
                       const scanlog::ScanLogState& log) {
    scan.target = log.target;
    scan.workingParams = log.workingParams;
    scan.bootSectorUnusable = false;
    scan.mftRunList = {};
    scan.message.clear();
    scan.nothingFound = false;
    scan.finished = true;
    if (scan.target.fileSystem == FileSystemKind::Ntfs) {
        const auto& p = scan.target.targetParams;
        const fs::VolumeReader volume{reader.openDevice(scan.target.devicePath)};
        fs::ntfs::buildMftRunList(volume, p.Cluster0Start, p.mftStart, p.SPC, scan.mftRunList);
    }
}

}  // namespace salvage::app
