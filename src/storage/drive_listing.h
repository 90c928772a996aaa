#pragma once
// Lists the disks and logical drives a search may work on into the drive tree,
// with their partitions in the disk table, and keeps the lists that other
// operations consult (disk identities, media kinds, volumes, unpartitioned
// disks) and the current disk context.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/partition_params.h"
#include "platform/disk_probe.h"
#include "storage/disk_table.h"
#include "storage/drive_info.h"
#include "storage/drive_tree.h"
#include "storage/partition_listing.h"
#include "storage/sector_reader.h"

namespace salvage::platform {
struct VolumeDescription;
}

namespace salvage::storage {

// A disk that the listing found no partition on; the after-listing partition
// search visits these.
struct SmpParam {
    std::uint32_t cylinders = 0;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    DriveItemId treeItem = kNoDriveItem;
    std::uint64_t totalSectors = 0;
    std::string devicePath;
};

// Computes the FAT parameters of a listed MBR FAT partition of `disk`;
// nullopt when they cannot be had.
using FatParamsFn = std::function<std::optional<fs::PartitionParams>(int disk, const ListedPartition& partition)>;

struct ListingOptions {
    bool allDisksProfile = false;
    std::string modeName = "Basic Search";
    bool screenHasResults = false;
    FatParamsFn fatParams;   // none: params stay zero
    bool readLabels = true;  // each partition's volume label, shown beside its item
};

// The drive tree and the process-wide lists built with it.
struct DriveState {
    DriveTree tree;
    DiskTable diskTable;
    std::vector<std::string> diskIdentities;  // model||size text||total sectors||disk number
    std::vector<std::string> diskMediaList;   // pairs: disk number, media kind
    std::vector<std::string> volumeList;      // volume path|total sectors
    std::vector<SmpParam> unpartitionedDisks;
    std::atomic<bool> listingInProgress{false};
    bool logicalDrivesListed = false;

    // Current disk context.
    std::uint16_t currentDisk = 0;
    std::uint64_t currentSizeMiB = 0;
    std::uint64_t currentTotalSectors = 0;
    std::string currentModel;
    std::string currentIdentity;
};

// Media kind of a described disk: "Disk Image File" for an image, "Removable
// Media" for removable media, "External hard disk media" for fixed media on
// USB, else "Fixed hard disk media".
std::string diskMediaKind(const platform::DiskDescription& disk);

// Whether the profile lists a disk of this kind: always with allDisksProfile;
// otherwise removable, external and image disks.
bool diskPassesFilter(const std::string& mediaKind, bool allDisksProfile);

// The DriveInfo of a disk item (fields 1-3 and 23-42) for disk `number`.
DriveInfo diskDriveInfo(const platform::DiskDescription& disk, int number, const std::string& modeName,
                        const std::string& systemName);

// The identity text of a disk: model||size text||total sectors||number.
std::string diskIdentity(const DriveInfo& info, std::uint64_t totalSectors, int number);

// Disks 0 to 24 of the registry into "Physical Drives", each with its
// partitions. Rebuilds diskIdentities and (without results) unpartitionedDisks.
void listDisks(DriveState& state, SectorReader& reader, const ListingOptions& options);

// The partitions of disk `number` (device path "\\.\PhysicalDriveN") under
// `diskItem`, entered into the disk table. Returns how many were listed.
std::size_t listDiskPartitions(DriveState& state, SectorReader& reader, int number, DriveItemId diskItem,
                               std::uint64_t totalSectors, const ListingOptions& options);

// Resets the tree and the table and lists disks, then logical drives.
void listAllDrives(DriveState& state, SectorReader& reader, const ListingOptions& options);

// Makes disk `number` under `parent` the current disk context; false when the
// tree has no such disk item.
bool selectDiskContext(DriveState& state, int number, DriveItemId parent);

}  // namespace salvage::storage
