// Where the copies of the $MFT record found by a Deep Search NTFS sweep put
// a volume that has no boot sector left, from what the sweep noted: the
// sectors of the $MFT and $MFTMirr record copies with their first data
// clusters, the sectors of index blocks and the index-allocation clusters
// the directory records name.

#include "search/deep/ntfs_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_registry.h"
#include "search/deep/deep_search.h"

namespace salvage::search::deep {
namespace {

// The volume: cluster 0 at sector 71680, 8 sectors per cluster, the MFT at
// cluster 4, its mirror at cluster 2047; two directories' index blocks at
// clusters 2575 and 2610.
constexpr std::uint64_t kCluster0 = 71680;
constexpr std::uint64_t kSpc = 8;
constexpr std::uint64_t kMftCluster = 4;
constexpr std::uint64_t kMirrorCluster = 2047;
constexpr std::uint64_t kMftSector = kCluster0 + kMftCluster * kSpc;
constexpr std::uint64_t kMirrorSector = kCluster0 + kMirrorCluster * kSpc;
const std::vector<std::uint64_t> kIndexClusters = {2575, 2610};

struct Noted {
    std::uint64_t mirrorCluster = kMirrorCluster;    // what the $MFTMirr record after $MFT names
    bool mirror = true;                              // the mirror's copies of records 0 and 1
    bool indexBlocks = true;                         // the directories' index blocks where their records say
    std::vector<std::uint64_t> moreIndexClusters{};  // directories whose index block lies at kCluster0 + c × kSpc
};

void note(DeepSearchState& state, const Noted& n) {
    state.mftSelfRecords.append({kMftSector, 0, kMftCluster});
    state.mftSelfRecords.append({kMftSector + 2, 1, n.mirrorCluster});
    if (n.mirror) {
        state.mftSelfRecords.append({kMirrorSector, 0, kMftCluster});
        state.mftSelfRecords.append({kMirrorSector + 2, 1, kMirrorCluster});
    }
    std::vector<std::uint64_t> clusters = n.indexBlocks ? kIndexClusters : std::vector<std::uint64_t>{};
    clusters.insert(clusters.end(), n.moreIndexClusters.begin(), n.moreIndexClusters.end());
    for (const std::uint64_t c : clusters) {
        state.indexClusters.append(c);
        state.indexRecords.append(kCluster0 + c * kSpc);
    }
}

struct Placement {
    std::uint32_t spc;
    std::uint64_t cluster0Start;
    bool operator==(const Placement&) const = default;
};

TEST(NtfsPlacementByMft, TheMftRecordLiesAtItsOwnFirstCluster) {
    struct Case {
        const char* what;
        Noted noted;
        MftSelfRecord mft;
        std::uint64_t firstSector;
        std::optional<Placement> placed;
    } cases[] = {
        {"mirror and index blocks agree", {}, {kMftSector, 0, kMftCluster}, 0, Placement{8, kCluster0}},
        {"the index blocks alone", {.mirror = false}, {kMftSector, 0, kMftCluster}, 0, Placement{8, kCluster0}},
        {"the mirror's copy of record 0 alone",
         {.indexBlocks = false},
         {kMftSector, 0, kMftCluster},
         0,
         Placement{8, kCluster0}},
        {"nothing found where any cluster size puts it",
         {.mirror = false, .indexBlocks = false},
         {kMftSector, 0, kMftCluster},
         0,
         std::nullopt},
        // A damaged $MFTMirr record naming the MFT's own cluster: the $MFT
        // record does not count as its own mirror.
        {"a record that is its own mirror",
         {.mirrorCluster = kMftCluster, .mirror = false, .indexBlocks = false},
         {kMftSector, 0, kMftCluster},
         0,
         std::nullopt},
        {"cluster 0 would lie before the selection", {}, {kMftSector, 0, kMftCluster}, kCluster0 + 1, std::nullopt},
        // The mirror's copy names the MFT's cluster, not its own: read as
        // the MFT it puts cluster 0 where nothing else fits.
        {"the copy in the mirror", {}, {kMirrorSector, 0, kMftCluster}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        DeepSearchState state;
        note(state, c.noted);
        const auto got = placeByMftRecord(state, c.mft, c.firstSector);
        const auto placed = got ? std::optional<Placement>(Placement{got->spc, got->cluster0Start}) : std::nullopt;
        EXPECT_EQ(placed, c.placed) << c.what;
    }
}

class NtfsVolumePlacement : public ::testing::Test {
protected:
    std::optional<NtfsPlacement> place(const Noted& noted, std::uint64_t firstSector) {
        DeepSearchState state;
        note(state, noted);
        fs::ScanTarget target;
        target.fileSystem = FileSystemKind::Ntfs;
        target.firstSector = firstSector;
        target.endSector = 139264;
        target.devicePath = "/nonexistent/disk.img";  // no boot sector noted: nothing is read
        return placeNtfsVolume(reader_, state, target);
    }

    platform::DeviceRegistry registry_{"/nonexistent", "/dev", false};
    storage::SectorReader reader_{registry_};
};

// A whole disk: the volume starts at cluster 0 of the best-placed copy of
// $MFT (the one in the mirror places nothing), and its end is not known.
TEST_F(NtfsVolumePlacement, AWholeDiskTakesTheVolumeWhereTheMftSays) {
    const auto placed = place({}, 0);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->partitionStart, kCluster0);
    EXPECT_EQ(placed->partitionEnd, 0u);
    EXPECT_EQ(placed->params.SPC, kSpc);
    EXPECT_EQ(placed->params.Cluster0Start, kCluster0);
    EXPECT_EQ(placed->params.mftStart, kMftSector);
}

// Cluster 0 at the selection's first sector stays when the MFT puts it
// there, or when the index blocks fit it there as well as under the MFT.
TEST_F(NtfsVolumePlacement, TheSelectionStartStaysUnlessTheMftPlacesTheVolumeBetter) {
    EXPECT_FALSE(place({}, kCluster0));
    // One index block at sector 143360: cluster 8960 both with 8 sectors per
    // cluster from 71680 and with 16 from sector 0.
    EXPECT_FALSE(place({.mirror = false, .indexBlocks = false, .moreIndexClusters = {8960}}, 0));
    EXPECT_TRUE(place({.mirror = true, .indexBlocks = false, .moreIndexClusters = {8960}}, 0));
}

}  // namespace
}  // namespace salvage::search::deep
