#pragma once
// The three ways of reading a disk for partitions its table does not list:
//   cylinder   one or two sectors at the start of every cylinder;
//   standard   every sector of the first 10240, then every 512th, jumping
//              over each partition found or known;
//   advanced   every sector, for boot sectors and for what is left of a
//              file system whose boot sectors are gone: the MFT's record
//              of its mirror, FAT directory sectors, exFAT entry sets.
// Each records what it finds through the recorder, publishes its position
// and stops at the next read once a stop is requested.

#include "common/scan_progress.h"
#include "fs/volume_reader.h"
#include "search/partitions/partition_boot.h"
#include "search/partitions/partition_recorder.h"

namespace salvage::search::partitions {

struct PartitionScan {
    const fs::VolumeReader& device;
    PartitionRecorder& recorder;
    ScanProgress& progress;
    // The cylinder scan ends at its first recording (the search a scan of a
    // whole disk starts for itself wants one partition).
    bool firstOnly = false;
};

void cylinderScan(PartitionScan& scan);
void standardScan(PartitionScan& scan);
void advancedScan(PartitionScan& scan);
// The scan of `mode`; None reads nothing.
void runPartitionScan(PartitionScan& scan, PartitionScanMode mode);

// The disk geometry the cylinder scan reads by: C, H and T as given, unless
// T is not 63, when C becomes H × T × C ÷ 16065, T 63 and H 255 (32-bit
// arithmetic, as the disk's geometry texts hold 32-bit numbers).
struct CylinderGeometry {
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::uint32_t sectorsPerTrack = 0;
};
CylinderGeometry cylinderGeometry(std::uint32_t cylinders, std::uint32_t heads, std::uint32_t sectorsPerTrack);

}  // namespace salvage::search::partitions
