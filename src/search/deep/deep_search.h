#pragma once
// Deep Search: every sector of the range is read and tested. On FAT16 and
// FAT32 for boot sectors, directory clusters and orphan directory sectors;
// the analysis then works out the file systems they belong to (with or
// without a boot sector) and the rebuild hangs every directory into the
// results tree under its own file system. On NTFS for MFT records and index
// records, whose parent numbers the rebuild hangs together. The results are those of a Basic
// Search (tree, listing, saving, scanning log), with each folder tagged by
// the Cluster0Start of its file system.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "search/basic/basic_search.h"
#include "search/deep/deep_tables.h"
#include "search/deep/ntfs_mirror_copies.h"
#include "search/periodic_jobs.h"
#include "search/signature/definitions/definition_list.h"
#include "storage/sector_reader.h"

namespace salvage::search {

struct DeepSearchState : BasicSearchState {
    deep::BootSectorTable bootSectors;
    deep::DirClusterTable dirClusters;
    deep::DirClusterTable orphanDirs;
    // NTFS: the sectors of the index records ("INDX") found.
    deep::LockedRows<std::uint64_t> indexRecords;
    // NTFS: the first index-allocation cluster of each directory record.
    deep::LockedRows<std::uint64_t> indexClusters;
    // NTFS: the sectors that hold an NTFS boot sector, and the copies of
    // the $MFT and $MFTMirr records with their first data cluster: where
    // the volume lies when the selection does not start with it.
    deep::LockedRows<std::uint64_t> ntfsBootSectors;
    deep::LockedRows<deep::MftSelfRecord> mftSelfRecords;
    // NTFS: where the first file records were found, for telling the
    // mirror's copies of them from the MFT's own.
    deep::LockedRows<deep::FirstRecordCopy> firstRecordCopies;
    // NTFS: the entries of the index records, read while the sweep held
    // them, and a key (record number and parent) of every file's and
    // folder's own MFT record found: an entry stands for a file or folder
    // only when its record is gone.
    // Filled when the sweep ends; read by the rebuild.
    std::vector<deep::IndexName> indexNames;
    std::vector<std::uint64_t> recordKeys;

    // Set, the clusters no found file, folder or structure claims are
    // carved with these definitions after the rebuild, and what is found
    // goes into "Files found by their signatures". Unset: not carved.
    std::shared_ptr<const signature::DefinitionList> signatureDefinitions;

    // Set when the sweep ends or is stopped: periodic jobs then do nothing.
    std::atomic<bool> sweepEnded{false};
    // The seed of the analysis derived a geometry from two directory clusters.
    std::atomic<bool> geometrySeeded{false};
    // Set by the first final analysis; the FAT search is short from then on.
    std::atomic<bool> finalAnalysisBegun{false};
    // 2 when the root directory of the first boot sector holds two named
    // entries, else 0.
    std::atomic<int> rootCheck{0};
    // How many file systems' root directories were read for names.
    std::atomic<std::size_t> rootsHarvested{0};
    std::atomic<bool> miscCreated{false};
    // The number of the next "DIR" folder name.
    std::atomic<std::uint64_t> dirNumber{1};

    // At most one run of each periodic job at a time.
    std::mutex analysisRunning;
    std::mutex harvestRunning;
    std::mutex arrangementRunning;
    // Held by whatever addresses directory rows by position while it works
    // (the analysis, the arrangement): the other one removes or sorts rows.
    std::mutex rowsByPosition;
};

// "Scan Now": takes the request (searchMode Deep Search) and clears what an
// earlier scan left; `finalAnalysisBegun` stays.
void startDeepScan(DeepSearchState& state, fs::ScanTarget target);

// The worker: parameters known before the sweep, the sweep, the analysis
// and the rebuild. Returns false when the file system is not FAT16, FAT32
// or NTFS. A stop ends the sweep; what was found is analysed and rebuilt.
bool runDeepScan(storage::SectorReader& reader, DeepSearchState& state);

// The Stop command: the sweep ends at the next block, periodic jobs return.
void stopDeepScan(DeepSearchState& state);

// The periodic jobs of the scan's file system at their intervals (FAT:
// analysis, root-name harvest, arrangement; NTFS: arrangement), for the
// screen and the command line alike.
// True when a Deep Search of `kind` sorts what it finds into file systems
// (the FatSystemRow table): FAT16, FAT32.
bool deepSearchAnalysesFileSystems(FileSystemKind kind);

void addPeriodicJobs(PeriodicJobs& jobs, storage::SectorReader& reader, DeepSearchState& state);

// The periodic jobs while the sweep runs; each returns at once when the
// sweep has ended or a run of the same job is still busy.
void analyseIncrementally(storage::SectorReader& reader, DeepSearchState& state);
void harvestIncrementally(storage::SectorReader& reader, DeepSearchState& state);
void arrangeIncrementally(storage::SectorReader& reader, DeepSearchState& state);

}  // namespace salvage::search
