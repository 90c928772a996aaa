#pragma once
// Which other search to advise once a Basic Search has ended: Deep Search
// when the FAT or exFAT volume gave back nothing, only placeholder ("DIR12")
// folders, or looks freshly formatted (few entries while the clusters its
// allocation marks free still hold data); the partition search when the disk
// has space no partition covers that holds data. The command line and the
// desktop program both word what this decides.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "search/basic/basic_search.h"
#include "storage/device.h"
#include "storage/sector_reader.h"

namespace salvage::search {

enum class DeepAdviceReason : std::uint8_t {
    NothingFound,        // the scan found no folder and no file
    OnlyPlaceholders,    // the root holds no file, and no folder under it kept its name ("DIR…" ones only)
    FreshlyFormatted,    // few entries, beside nameless folders of the old root or while clusters marked free hold data
};

struct DeepAdvice {
    DeepAdviceReason reason = DeepAdviceReason::NothingFound;
};

// A range of the disk no partition covers, in 512-byte units (end one past
// the last), in which sampled sectors hold data.
struct UncoveredData {
    std::uint64_t firstSector = 0;
    std::uint64_t endSector = 0;
};

// Clusters sampled, evenly over the volume; at most one sector read for each
// that its allocation marks free.
constexpr unsigned kFreeClusterSamples = 512;
// Entries (files and named folders, live and deleted) the root may hold and
// still count as "few" for the freshly-formatted test.
constexpr std::uint64_t kFewEntries = 16;

// A folder name the scan made up for a directory whose name it did not find.
bool isPlaceholderFolderName(std::string_view name);

// Deep Search advice after a Basic Search that ran to its end on a FAT16,
// FAT32 or exFAT volume; none for other file systems or a stopped scan.
// Reads the folders' own directories (FAT) and at most kFreeClusterSamples
// sectors of free clusters.
std::optional<DeepAdvice> adviseDeepSearch(storage::SectorReader& reader, BasicSearchState& state);

// The first range of at least 1 MiB of a disk of `diskSectors` that neither
// a partition its table lists nor any of `covered` ([first, end) ranges)
// covers, and in which one of the sampled sectors (the first sectors at each
// 1 MiB boundary, at most 256 reads in all) holds data: not all zeros, nor
// only an extended partition's boot record. The space in
// front of the first 1 MiB boundary (the partition table, a boot loader) is
// never uncovered.
std::optional<UncoveredData> findUncoveredData(storage::Device& device, std::uint64_t diskSectors,
                                               const std::vector<std::pair<std::uint64_t, std::uint64_t>>& covered);

}  // namespace salvage::search
