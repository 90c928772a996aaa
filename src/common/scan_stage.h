#pragma once
// The step a running operation is in, published for the screens and the
// command line; the texts shown for each step live with the front ends.

#include <cstdint>

namespace salvage {

enum class ScanStage : std::uint8_t {
    None,
    CalculatingParameters,  // sweeping for FAT geometry without a boot sector
    SweepingSectors,        // the FAT directory sweep
    ValidatingPartition,    // reading the boot sector and working out parameters
    // A scan of a whole disk without boot sector searching it for partitions.
    SearchingPartitionsStandard,
    SearchingPartitionsAdvanced,
    ReadingExfat,              // the exFAT directory walk
    SearchingLostDirectories,  // exFAT: folders not reached from the root
    SearchingNtfsDirectories,  // the MFT record scan
    Arranging,                 // placing folders and files into the tree
    // The five steps of placing folders into the tree.
    PlacingLostDirectories,
    SortingDirectories,
    ArrangingDirectories,
    ArrangingSubDirectories,
    ManagingLostDirectories,
    // Deep Search of FAT: the analysis of what the sweep found, and the
    // seven steps of the rebuild.
    AnalysingPhase1,
    AnalysingPhase2,
    ManagingFileSystems,  // part of parts
    DeepSearchingLostDirectories,
    DeepSortingDirectories,
    DeepArrangingFileSystem,  // part of parts
    DeepArrangingDirectories,
    DeepArrangingSubDirectories,
    DeepManagingLostDirectories,
    DeepListingLostDirectories,
    // Deep Search of NTFS: the six steps of the rebuild.
    NtfsSearchingLostDirectories,
    NtfsAssigningMftNumbers,
    NtfsArrangingDirectories,
    NtfsArrangingSubDirectories,
    NtfsManagingLostDirectories,
    NtfsListingLostDirectories,
};

struct ScanStatus {
    ScanStage stage = ScanStage::None;
    std::uint64_t total = 0;  // the last sector of the range, where the step's text shows it
    // Steps repeated per file system: which one of how many (0 of 0: no count).
    std::uint32_t part = 0;
    std::uint32_t parts = 0;

    bool operator==(const ScanStatus&) const = default;
};

}  // namespace salvage
