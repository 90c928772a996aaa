#include "search/deep/ntfs_placement.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "common/bytes.h"
#include "fs/boot_params.h"
#include "fs/boot_sector_fields.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {

namespace {

constexpr std::size_t kMirrorWeight = 4;  // a mirror found where record 1 says outweighs a few index blocks

// The volume whose boot sector (or its copy at the volume's end) lies at
// `bootSector`, when a computation from it finds the MFT it names.
std::optional<NtfsPlacement> fromBootSector(storage::SectorReader& reader, const fs::ScanTarget& target,
                                            std::uint64_t bootSector) {
    std::array<std::uint8_t, kSectorSize> boot{};
    if (!reader.readSectors(1, target.devicePath, bootSector, boot.data(), true)) return std::nullopt;
    // The sectors of the volume but the copy at its end, in 512-byte units
    // (a 4096-byte sector is 8 of them).
    const std::uint64_t unit = fs::sectorUnitsOf(le16(boot.data(), 11));
    const std::uint64_t sectors = le64(boot.data(), 40);
    if (sectors == 0 || sectors > UINT64_MAX / unit - 1) return std::nullopt;
    const std::uint64_t total = sectors * unit;
    // The sector is the volume's first, or the copy one past its last.
    std::vector<std::uint64_t> starts{bootSector};
    if (bootSector >= target.firstSector + total) starts.push_back(bootSector - total);
    for (const std::uint64_t start : starts) {
        if (start > UINT64_MAX - total - unit) continue;
        fs::ScanTarget at = target;
        at.firstSector = start;
        at.endSector = std::min(target.endSector, start + total + unit);
        at.partitionStart = start;
        at.partitionEnd = at.endSector;
        fs::PartitionParams working;
        bool unusable = false;
        fs::ParamsJob job(reader, at, working, unusable);
        if (!fs::computePartitionParameters(job)) continue;
        return NtfsPlacement{working, start, at.endSector};
    }
    return std::nullopt;
}

std::size_t indexBlockHits(const std::unordered_set<std::uint64_t>& indexSectors,
                           const std::vector<std::uint64_t>& indexClusters, std::uint64_t cluster0Start,
                           std::uint64_t spc) {
    std::size_t hits = 0;
    for (const std::uint64_t lcn : indexClusters)
        if (lcn <= (UINT64_MAX - cluster0Start) / spc && indexSectors.contains(cluster0Start + lcn * spc)) ++hits;
    return hits;
}

// What the sweep noted that a placement is scored by, taken once.
struct SweepNotes {
    std::unordered_set<std::uint64_t> indexSectors;  // where index records lie
    std::vector<std::uint64_t> indexClusters;        // where directories say their first index block lies
    std::vector<MftSelfRecord> selves;               // the copies of records 0 and 1
    std::unordered_set<std::uint64_t> recordZeroSectors;

    explicit SweepNotes(const DeepSearchState& state)
        : indexClusters(state.indexClusters.rows()), selves(state.mftSelfRecords.rows()) {
        for (const std::uint64_t sector : state.indexRecords.rows()) indexSectors.insert(sector);
        for (const auto& r : selves)
            if (r.recordNumber == 0) recordZeroSectors.insert(r.sector);
    }
};

std::optional<MftPlacementScore> placeBy(const SweepNotes& notes, const MftSelfRecord& mft, std::uint64_t firstSector) {
    // The mirror's first cluster, from the $MFTMirr record that follows
    // this $MFT record.
    std::optional<std::uint64_t> mirrorCluster;
    for (const auto& r : notes.selves)
        if (r.recordNumber == 1 && r.sector == mft.sector + mft.recordSectors) mirrorCluster = r.firstCluster;
    std::optional<MftPlacementScore> best;
    for (std::uint64_t spc = 1; spc <= 128; spc *= 2) {
        if (mft.firstCluster > mft.sector / spc) break;  // cluster 0 would lie before the device
        const std::uint64_t c0 = mft.sector - mft.firstCluster * spc;
        if (c0 < firstSector) break;
        std::size_t score = indexBlockHits(notes.indexSectors, notes.indexClusters, c0, spc);
        if (mirrorCluster && *mirrorCluster <= (UINT64_MAX - c0) / spc &&
            notes.recordZeroSectors.contains(c0 + *mirrorCluster * spc) && c0 + *mirrorCluster * spc != mft.sector)
            score += kMirrorWeight;
        if (score > 0 && (!best || score > best->score))
            best = MftPlacementScore{static_cast<std::uint32_t>(spc), c0, score};
    }
    return best;
}

}  // namespace

std::optional<MftPlacementScore> placeByMftRecord(const DeepSearchState& state, const MftSelfRecord& mft,
                                                  std::uint64_t firstSector) {
    return placeBy(SweepNotes(state), mft, firstSector);
}

std::optional<NtfsPlacement> placeNtfsVolume(storage::SectorReader& reader, const DeepSearchState& state,
                                             const fs::ScanTarget& target) {
    for (const std::uint64_t boot : state.ntfsBootSectors.rows())
        if (auto placed = fromBootSector(reader, target, boot)) return placed;

    // Without a boot sector: cluster 0 at the selection's first sector is
    // what the volume is read with unless a copy of $MFT places it better.
    const SweepNotes notes(state);
    std::size_t atFirst = 0;
    for (std::uint64_t spc = 1; spc <= 128; spc *= 2)
        atFirst = std::max(atFirst, indexBlockHits(notes.indexSectors, notes.indexClusters, target.firstSector, spc));
    std::optional<MftPlacementScore> best;
    std::uint64_t mftSector = 0;
    for (const auto& r : notes.selves) {
        if (r.recordNumber != 0) continue;
        const auto placed = placeBy(notes, r, target.firstSector);
        if (placed && (!best || placed->score > best->score)) {
            best = placed;
            mftSector = r.sector;
        }
    }
    if (!best || best->cluster0Start == target.firstSector || best->score <= atFirst) return std::nullopt;
    NtfsPlacement placement;
    placement.params.SPC = best->spc;
    placement.params.Cluster0Start = best->cluster0Start;
    placement.params.mftStart = mftSector;
    placement.partitionStart = best->cluster0Start;
    return placement;
}

}  // namespace salvage::search::deep
