#include "cli/drive_listing_cli.h"

#include "common/bytes.h"
#include "fs/boot_params.h"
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
        target.selectionKind = SelectionKind::Partition;
        target.devicePath = storage::physicalDrivePath(disk);
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(ctx.app.reader, target, working, unusable);
        job.shared = false;
        if (!fs::computePartitionParameters(job)) return std::nullopt;
        return working;
    };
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

ListedPartitionChoice listedPartition(CliContext& ctx, int disk, std::uint32_t numberFromOne) {
    auto state = listDrives(ctx);
    if (state->tree.findDiskItem(disk, state->tree.physicalDrives()) == storage::kNoDriveItem)
        throw UserError("disk " + std::to_string(disk) +
                        " is not listed by the drive tree (internal disks need --all-disks)");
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
