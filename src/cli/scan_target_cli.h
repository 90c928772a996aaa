#pragma once
// Turns a SOURCE and its selection options into the ScanTarget a search works
// on, and prints ScanTarget / PartitionParams under their field names.

#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_context.h"
#include "common/partition_params.h"
#include "search/partitions/automatic_search.h"

namespace salvage::cli {

struct CliScanTarget {
    fs::ScanTarget target;
    ResolvedSource source;
    bool fileSystemFromBootSector = false;  // no --fs: read from the first sector
    // The file-system name the selection came with (--fs, the listed name or
    // the boot sector's), also when no search can read it ("ext4").
    std::string fileSystemText;
    // --search-partitions without -p: the search the scan of the whole disk
    // starts when the disk holds no boot sector.
    std::optional<search::partitions::AutomaticSearch> automaticSearch;
};

// Whole disk (no selection), --start/--end, -p N (a partition the drive tree
// lists under the disk) or --volume ID (a logical drive of the disk: its area
// on the disk, or with --volume-scan logical its own device from sector 0).
// The file system is --fs, else the listed one, else recognised from the boot
// sector at the first sector of the range. Throws UserError.
CliScanTarget makeScanTarget(CliContext& ctx, const SourceOptions& opts, SearchMode searchMode);

// The target's file-system name for a message: the name of its kind, or
// the selection's own text when no search reads it.
std::string fileSystemText(const CliScanTarget& target);

// Keys are the records' field names.
nlohmann::ordered_json scanTargetJson(const fs::ScanTarget& target);
nlohmann::ordered_json partitionParamsJson(const fs::PartitionParams& params);

// "name: value" lines, indented by two spaces.
std::string scanTargetText(const fs::ScanTarget& target);
std::string partitionParamsText(const fs::PartitionParams& params);

}  // namespace salvage::cli
