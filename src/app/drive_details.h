#pragma once
// What the details list beside the drive tree shows for each kind of
// selection: its columns and rows, without a widget. The Scan Now commands
// read some rows back by position, so the row order is fixed.

#include <cstdint>
#include <string>
#include <vector>

#include "app/product_profile.h"
#include "common/search_mode.h"
#include "storage/drive_info.h"

namespace salvage::app {

struct DetailsColumn {
    std::string title;
    int width = 0;
};

struct DetailsTable {
    std::vector<DetailsColumn> columns;
    std::vector<std::vector<std::string>> rows;  // one text per column
};

// "Basic Search", "Deep Search", "Photo Search", "Video Search", or the
// signature label + " Search".
std::string searchModeName(SearchMode mode, const ProductProfile& profile);

// Every disk under "Physical Drives" in tree order: numbered from 1, then
// sorted by the disk-number text, case-insensitively.
DetailsTable diskTable(const std::vector<storage::DriveInfo>& disks);

// Every logical drive under "Logical Drives", in tree order.
DetailsTable volumeTable(const std::vector<storage::DriveInfo>& volumes);

// The 13 property rows of a disk; row 6 holds its total sectors.
DetailsTable diskDetails(const storage::DriveInfo& disk);

// The 7 rows of a listed partition; rows 4 and 5 hold its start and end,
// row 2 its file system. A partition cut to the disk's end has an eighth:
// the sectors missing past the disk's end.
struct PartitionDetailsInput {
    int diskNumber = 0;
    std::uint32_t index = 0;  // in the disk's list, from 0
    std::string fileSystem;
    std::string modeName;
    std::uint64_t startSector = 0;
    std::uint64_t endSector = 0;
    std::uint64_t missingSectors = 0;
};
DetailsTable partitionDetails(const PartitionDetailsInput& partition);

// The 9 rows of a logical drive; row 1 holds its sectors, row 2 its type.
DetailsTable logicalDetails(const storage::DriveInfo& volume);

// A device path without its backslashes and dots ("\\.\PHYSICALDRIVE1"
// gives "PHYSICALDRIVE1").
std::string physicalDeviceId(const std::string& devicePath);

}  // namespace salvage::app
