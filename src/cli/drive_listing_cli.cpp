#include "cli/drive_listing_cli.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "cli/progress_line.h"
#include "common/bytes.h"
#include "fs/boot_params.h"
#include "search/partitions/boot_sector_params.h"
#include "storage/logical_drive_listing.h"

namespace salvage::cli {

storage::FatParamsFn fatParamsFor(CliContext& ctx) {
    return [&ctx](int disk, const storage::ListedPartition& p) -> std::optional<fs::PartitionParams> {
        fs::ScanTarget target;
        target.diskNumber = static_cast<std::uint16_t>(disk);
        target.fileSystem = fileSystemKind(p.fileSystem);
        target.originalFileSystem = target.fileSystem;
        target.firstSector = p.startSector;
        target.endSector = p.endSector;
        target.partitionStart = p.startSector;
        target.partitionEnd = p.endSector;
        target.byteLimit = p.endSector * kSectorSize;
        target.selectionKind = DriveItemKind::Partition;
        target.devicePath = storage::physicalDrivePath(disk);
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(ctx.app.reader, target, working, unusable);
        job.shared = false;
        if (!fs::computePartitionParameters(job)) return std::nullopt;
        return working;
    };
}

search::partitions::PartitionParamsFn partitionParamsFor(CliContext& ctx, int disk) {
    return search::partitions::bootSectorParams(ctx.app.reader, storage::physicalDrivePath(disk));
}

search::partitions::PartitionSearchDisk partitionSearchDisk(const storage::DriveState& state, int disk) {
    const storage::DriveItemId item = state.tree.findDiskItem(disk, state.tree.physicalDrives());
    const auto info = state.tree.info(item);
    if (item == storage::kNoDriveItem || !info)
        throw UserError("disk " + std::to_string(disk) +
                        " is not listed by the drive tree (internal disks need --all-disks)");
    search::partitions::PartitionSearchDisk target;
    target.number = disk;
    target.devicePath = storage::physicalDrivePath(disk);
    target.totalSectors = std::strtoull(info->sectors.c_str(), nullptr, 10);
    target.cylinders = static_cast<std::uint32_t>(std::strtoul(info->cylinders.c_str(), nullptr, 10));
    target.tracksPerCylinder = static_cast<std::uint32_t>(std::strtoul(info->heads.c_str(), nullptr, 10));
    target.sectorsPerTrack = static_cast<std::uint32_t>(std::strtoul(info->sectorsPerTrack.c_str(), nullptr, 10));
    target.item = item;
    return target;
}

namespace {

search::partitions::PartitionScanMode scanModeNamed(const std::string& name) {
    const auto mode = search::partitions::partitionScanModeNamed(name);
    if (!mode) throw UserError("unknown partition search mode " + name + ": standard, advanced or cylinder");
    return *mode;
}

}  // namespace

search::partitions::AutomaticSearch automaticSearchFor(CliContext& ctx, int disk, const std::string& modeName) {
    search::partitions::AutomaticSearch search;
    search.mode = scanModeNamed(modeName);
    const auto state = listDrives(ctx);
    search.disk = partitionSearchDisk(*state, disk);
    const std::uint32_t listed = state->diskTable.slot(disk).partitionCount;
    if (listed != 0)
        throw UserError("disk " + std::to_string(disk) + " lists " + std::to_string(listed) +
                        " partition(s): choose one with -p N (with --search-partitions, the ones found count too; "
                        "'salvage-cli partitions' shows the numbers)");
    search.params = partitionParamsFor(ctx, disk);
    search.wholeDiskWithoutPartitions = true;
    return search;
}

search::partitions::PartitionSearchResult searchPartitions(CliContext& ctx, storage::DriveState& state, int disk,
                                                           search::partitions::PartitionScanMode mode) {
    namespace sp = search::partitions;
    const sp::PartitionSearchDisk target = partitionSearchDisk(state, disk);

    ScanProgress progress;
    ProgressLine line("partitions", ctx.global.quiet);
    const char* unit = mode == sp::PartitionScanMode::Cylinder ? "cylinders" : "sectors";
    sp::PartitionSearchResult result;
    // Ctrl+C stops the search at its next read; what it found stays.
    runWithProgress(
        [&] {
            result = sp::runPartitionSearch(ctx.app.reader, state, target, mode, partitionParamsFor(ctx, disk),
                                            progress);
        },
        [&] {
            line.update(progress.currentSector.load(), progress.lastSector.load(), unit,
                        sp::partitionSearchStatusText(mode));
        },
        [&] { progress.stopRequested = true; });
    line.finish();
    if (!result.opened) throw UserError("cannot open disk " + std::to_string(disk) + " to search it for partitions");
    return result;
}

std::unique_ptr<storage::DriveState> listDrives(CliContext& ctx, const std::string& modeName) {
    ctx.prepare();
    auto state = std::make_unique<storage::DriveState>();
    storage::ListingOptions options;
    options.allDisksProfile = ctx.app.profile.allDisksProfile;
    options.modeName = modeName;
    options.fatParams = fatParamsFor(ctx);
    storage::listAllDrives(*state, ctx.app.reader, options);
    return state;
}

}  // namespace salvage::cli

namespace salvage::cli {

ListedPartitionChoice listedPartition(CliContext& ctx, int disk, std::uint32_t numberFromOne,
                                      const std::optional<std::string>& search) {
    auto state = listDrives(ctx);
    if (state->tree.findDiskItem(disk, state->tree.physicalDrives()) == storage::kNoDriveItem)
        throw UserError("disk " + std::to_string(disk) +
                        " is not listed by the drive tree (internal disks need --all-disks)");
    if (search && searchPartitions(ctx, *state, disk, scanModeNamed(*search)).stopped)
        throw StoppedResult("the partition search was stopped; nothing else was done");
    const storage::DiskSlot slot = state->diskTable.slot(disk);
    if (numberFromOne < 1 || numberFromOne > slot.partitionCount)
        throw UserError("disk " + std::to_string(disk) + " lists " + std::to_string(slot.partitionCount) +
                        " partition(s); there is no partition " + std::to_string(numberFromOne) +
                        " (see 'salvage-cli drives')");
    ListedPartitionChoice out;
    out.entry = slot.partitions[numberFromOne - 1];
    out.fileSystem = slot.partitionTypes[numberFromOne - 1];
    out.numberFromOne = numberFromOne;
    return out;
}

std::shared_ptr<const storage::DriveInfo> listedLogicalDrive(CliContext& ctx, const std::string& id) {
    auto state = listDrives(ctx);
    auto volume = storage::findLogicalDrive(*state, id);
    if (!volume)
        throw UserError("no logical drive " + id +
                        " is listed; run 'salvage-cli drives' for the ids (internal disks need --all-disks)");
    return volume;
}

}  // namespace salvage::cli
