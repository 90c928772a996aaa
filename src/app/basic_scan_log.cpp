#include "app/basic_scan_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "fs/driver.h"
#include "fs/ntfs/mft_run_list.h"
#include "fs/volume_reader.h"
#include "storage/drive_listing.h"

namespace salvage::app {

namespace {

std::uint64_t numberCell(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

LogDriveLists listLogDrives(storage::SectorReader& reader, const ProductProfile& profile) {
    storage::DriveState drives;
    storage::ListingOptions options;
    options.allDisksProfile = profile.allDisksProfile;
    storage::listAllDrives(drives, reader, options);
    return logDriveLists(drives);
}

LogDriveLists logDriveLists(const storage::DriveState& drives) {
    LogDriveLists lists{drives.diskIdentities, drives.volumeList, {}};
    // The identity ends in "||" + total sectors + "||" + disk number.
    for (const auto& identity : drives.diskIdentities) {
        const auto last = identity.rfind("||");
        if (last == std::string::npos || last == 0) continue;
        const auto before = identity.rfind("||", last - 1);
        if (before == std::string::npos) continue;
        const int disk = static_cast<int>(numberCell(identity.substr(last + 2)));
        const std::uint64_t total = numberCell(identity.substr(before + 2, last - before - 2));
        lists.partitionContexts[disk] = partitionContextRows(disk, drives.diskTable.slot(disk), total);
    }
    return lists;
}

std::vector<results::PartitionContextRow> partitionContextRows(int disk, const storage::DiskSlot& slot,
                                                               std::uint64_t diskEnd) {
    std::vector<results::PartitionContextRow> rows;
    const std::uint32_t count = std::min(slot.partitionCount, storage::kPartitionsPerDisk);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& p = slot.partitions[i];
        results::PartitionContextRow row;
        row.Drive = static_cast<std::uint32_t>(disk);
        row.Part = i + 1;
        row.St_Sec = p.startSector;
        row.End_Sec = std::min(p.endSector, diskEnd);
        row.Clus0 = p.startSector;
        row.Drive_E_Sec = diskEnd;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<scanlog::ScanLogState> basicScanLogState(const search::BasicSearchState& scan,
                                                       const LogDriveLists& drives, std::string scanDescription,
                                                       std::uint32_t sectorSize) {
    scanlog::ScanLogState s;
    s.sectorSize = sectorSize;
    s.screen = scan.target.searchMode == SearchMode::Deep ? scanlog::kDeepScreen : scanlog::kBasicScreen;
    s.selectionKind = std::string(selectionKindName(scan.target.selectionKind));
    s.target = scan.target;
    s.workingParams = scan.workingParams;
    s.targetFileSystem = scan.target.fileSystem;
    const auto systems = scan.fileSystems.rows();
    // A Deep Search's target parameters are those of its first file system.
    if (!systems.empty() && fs::driverFor(systems.front().PartType)) s.targetFileSystem = systems.front().PartType;
    s.fileSystems = systems;
    s.scanDescription = std::move(scanDescription);
    if (scan.progress.stopRequested.load())
        s.stopped = scanlog::StoppedScan{scan.progress.currentSector.load(), scan.target.endSector};

    if (scan.target.selectionKind == DriveItemKind::LogicalDrive) {
        s.drive.kind = scanlog::DriveReference::Kind::Logical;
        s.drive.volumePath = scan.target.devicePath;
        s.drive.partitionEnd = scan.target.partitionEnd;
        return s;
    }
    if (scan.target.selectionKind == DriveItemKind::Recognised) {
        // A file system found inside a logical drive was read through the
        // drive's device: the log names the drive, with the size it is listed
        // with, so that loading finds it again.
        s.drive.kind = scanlog::DriveReference::Kind::Logical;
        s.drive.volumePath = scan.target.devicePath;
        const std::string prefix = scan.target.devicePath + "|";
        for (const auto& volume : drives.volumeList)
            if (volume.starts_with(prefix))
                s.drive.partitionEnd = std::strtoull(volume.c_str() + prefix.size(), nullptr, 10);
        if (s.drive.partitionEnd == 0) return std::nullopt;
        return s;
    }
    // The identity ends in "||" and the disk number.
    const std::string suffix = fmt::format("||{}", scan.target.diskNumber);
    for (const auto& identity : drives.diskIdentities)
        if (identity.ends_with(suffix)) s.drive.diskIdentity = identity;
    if (s.drive.diskIdentity.empty()) return std::nullopt;
    if (scan.target.searchMode == SearchMode::Deep) {
        if (const auto found = drives.partitionContexts.find(scan.target.diskNumber);
            found != drives.partitionContexts.end())
            s.partitionContext = found->second;
    }
    s.drive.diskNumber = scan.target.diskNumber;
    s.diskModel = s.drive.diskIdentity.substr(0, s.drive.diskIdentity.find("||"));
    return s;
}

void adoptBasicScanLog(storage::SectorReader& reader, search::BasicSearchState& scan,
                       const scanlog::ScanLogState& log) {
    scan.target = log.target;
    scan.workingParams = log.workingParams;
    scan.fileSystems.assign(log.fileSystems);
    scan.bootSectorUnusable = false;
    scan.mftRunList = {};
    scan.message.clear();
    scan.nothingFound = false;
    scan.finished = true;
    if (const fs::Driver* driver = fs::driverFor(scan.target.fileSystem)) {
        const fs::VolumeReader volume{reader.openDevice(scan.target.devicePath)};
        driver->restoreAfterLog(volume, scan.target.targetParams, scan.mftRunList);
    }
}

}  // namespace salvage::app
