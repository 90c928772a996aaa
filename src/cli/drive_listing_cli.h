#pragma once
// The drive listing as the CLI commands use it: every disk the profile
// allows, attached images included, with FAT parameters for MBR FAT
// partitions.

#include <memory>

#include "cli/cli_context.h"
#include "search/partitions/automatic_search.h"
#include "search/partitions/partition_search.h"
#include "storage/drive_listing.h"

namespace salvage::cli {

// Lists all drives (disks, partitions, logical drives) into a fresh state.
std::unique_ptr<storage::DriveState> listDrives(CliContext& ctx, const std::string& modeName = "Basic Search");

// The parameters computePartitionParameters finds for a listed partition.
storage::FatParamsFn fatParamsFor(CliContext& ctx);

// The same for any partition of disk `disk`, as the partition search asks.
search::partitions::PartitionParamsFn partitionParamsFor(CliContext& ctx, int disk);

// Disk `disk` of `state` as the partition search reads it. Throws
// UserError when the disk is not listed.
search::partitions::PartitionSearchDisk partitionSearchDisk(const storage::DriveState& state, int disk);

// The search a scan of the whole disk `disk` starts for itself in mode
// `modeName` when it finds no boot sector. Throws UserError when the mode
// is unknown or the disk lists partitions (one is chosen with -p N then).
search::partitions::AutomaticSearch automaticSearchFor(CliContext& ctx, int disk, const std::string& modeName);

// Runs the partition search in `mode` over disk `disk` of `state`, with a
// progress line on stderr; Ctrl+C stops it at its next read, keeping what it
// found (result.stopped). Throws UserError when the disk is not listed.
search::partitions::PartitionSearchResult searchPartitions(CliContext& ctx, storage::DriveState& state, int disk,
                                                           search::partitions::PartitionScanMode mode);

}  // namespace salvage::cli

namespace salvage::cli {

// The N-th partition (from 1) that the drive tree lists under disk `disk`,
// with its file-system name; with `search`, after the partition search in
// that mode added what it found. Throws UserError when the disk is not
// listed or has no such partition.
struct ListedPartitionChoice {
    storage::PartitionEntry entry;
    std::string fileSystem;
    std::uint32_t numberFromOne = 0;
};
ListedPartitionChoice listedPartition(CliContext& ctx, int disk, std::uint32_t numberFromOne,
                                      const std::optional<std::string>& search = std::nullopt);

// The logical drive the drive tree lists with id `id` ("sdb1", as 'drives'
// shows it). Throws UserError naming the id when none is listed.
std::shared_ptr<const storage::DriveInfo> listedLogicalDrive(CliContext& ctx, const std::string& id);

}  // namespace salvage::cli
