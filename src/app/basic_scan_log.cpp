#include "app/basic_scan_log.h"

#include <fmt/format.h>

#include <charconv>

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

results::FileSystemRow fileSystemLogRow(const FatSystemRow& row) {
    using namespace results;
    FileSystemRow out;
    out[FsSector] = std::to_string(row.Sector);
    out[FsSPF] = std::to_string(row.SPF);
    out[FsSPC] = std::to_string(row.SPC);
    out[FsRootSectors] = std::to_string(row.RootSectors);
    out[FsRootStart] = std::to_string(row.RootStart);
    out[FsReserveSectors] = std::to_string(row.ReserveSectors);
    out[FsCluster0Start] = std::to_string(row.Cluster0Start);
    out[FsFirstFAT] = std::to_string(row.firstFAT);
    out[FsSecondFAT] = std::to_string(row.secondFAT);
    out[FsTotalSectors] = std::to_string(row.TotalSectors);
    out[FsPartType] = std::string(fileSystemName(row.PartType));
    out[FsEndSector] = std::to_string(row.EndSector);
    if (row.fatSearched) out[FsRead_4_fat_0].push_back('1');
    return out;
}

FatSystemRow fileSystemOfLogRow(const results::FileSystemRow& row) {
    using namespace results;
    FatSystemRow out;
    out.Sector = numberCell(row[FsSector]);
    out.SPF = numberCell(row[FsSPF]);
    out.SPC = numberCell(row[FsSPC]);
    out.RootSectors = numberCell(row[FsRootSectors]);
    out.RootStart = numberCell(row[FsRootStart]);
    out.ReserveSectors = numberCell(row[FsReserveSectors]);
    out.Cluster0Start = numberCell(row[FsCluster0Start]);
    out.firstFAT = numberCell(row[FsFirstFAT]);
    out.secondFAT = numberCell(row[FsSecondFAT]);
    out.TotalSectors = numberCell(row[FsTotalSectors]);
    out.PartType = fileSystemKind(row[FsPartType]);
    out.EndSector = numberCell(row[FsEndSector]);
    out.fatSearched = row[FsRead_4_fat_0] == "1";
    return out;
}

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
    s.screen = scan.target.searchMode == SearchMode::Deep ? scanlog::kDeepScreen : scanlog::kBasicScreen;
    s.selectionKind = std::string(selectionKindName(scan.target.selectionKind));
    s.target = scan.target;
    s.workingParams = scan.workingParams;
    s.targetFileSystem = scan.target.fileSystem;
    const auto systems = scan.fileSystems.rows();
    // A Deep Search's target parameters are those of its first file system.
    if (!systems.empty() && systems.front().PartType != FileSystemKind::Unknown)
        s.targetFileSystem = systems.front().PartType;
    for (const auto& row : systems) s.fileSystems.push_back(fileSystemLogRow(row));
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
    std::vector<FatSystemRow> systems;
    for (const auto& row : log.fileSystems) systems.push_back(fileSystemOfLogRow(row));
    scan.fileSystems.assign(std::move(systems));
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
