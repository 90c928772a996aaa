// The fallback geometry of "Calculating Partition Parameters": the pair rules
// on their own, and estimateFatParameters over sparse images built here.

#include "fs/boot_params.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "fs/fat_geometry_solver.h"
#include "support/test_support.h"

namespace salvage::fs {
namespace {

// Two sector and cluster pairs fix the layout: 16 sectors over 2 clusters gives 8 per cluster, and
// cluster 0 would lie at 10000 - 3 * 8 = 9976. Cluster 2 then starts at 9992, and fatSectors is
// what remains before it after the 32 reserved sectors, 9960 for both FATs together.
TEST(FatGeometrySolver, ClustersThreeAndFiveTenThousandSectorsIn) {
    FatGeometrySolver solver(false, 0, 32);
    EXPECT_FALSE(solver.add(10000, 3));
    const auto g = solver.add(10016, 5);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->sectorsPerCluster, 8u);
    EXPECT_EQ(g->cluster0Start, 9976u);
    EXPECT_EQ(g->fatSectors, 10000u - 8 - 32);
}

// Each case breaks one rule against the reference 10000/3: 17 sectors over 2 clusters leaves a
// remainder, 6 over 2 gives 3, which is no power of two, and 512 over 2 gives 256, above the
// largest cluster size.
TEST(FatGeometrySolver, InconsistentPairsMoveTheReferenceOn) {
    struct Case {
        const char* what;
        std::uint64_t s;
        std::uint32_t w;
    } cases[] = {
        {"same cluster again (stale copy)", 10100, 3},
        {"cluster 0xFFFFFFFF", 10100, 0xFFFFFFFF},
        {"remainder", 10017, 5},
        {"3 sectors per cluster", 10006, 5},
        {"256 sectors per cluster", 10512, 5},
        {"lower cluster later", 10100, 2},
    };
    for (const Case& c : cases) {
        FatGeometrySolver solver(false, 0, 32);
        solver.add(10000, 3);
        EXPECT_FALSE(solver.add(c.s, c.w)) << c.what;
        // The rejected one is now the reference: a consistent partner of it
        // solves from it.
        if (c.w >= 2 && c.w != 0xFFFFFFFF) {
            // The partner lies 4 clusters of 8 sectors further on. For 10017/5 it is 10049/9,
            // which solves to cluster 0 at 9977; measured from the old 10000/3 it would be 49
            // sectors over 6 clusters and fail. 0xFFFFFFFF is left out because adding 4 would wrap
            // to 3.
            const auto g = solver.add(c.s + 8 * 4, c.w + 4);
            ASSERT_TRUE(g) << c.what;
            EXPECT_EQ(g->cluster0Start, c.s - std::uint64_t{c.w} * 8) << c.what;
        }
    }
}

TEST(FatGeometrySolver, FirstClusterBelowTwoIsNoReference) {
    FatGeometrySolver solver(false, 0, 32);
    EXPECT_FALSE(solver.add(9000, 0));
    EXPECT_FALSE(solver.add(10000, 3));
    EXPECT_TRUE(solver.add(10016, 5));
}

TEST(FatGeometrySolver, DataAreaBeforeTheFatsIsRejected) {
    // Q 8 and clusters 3/5 at sectors 40/56: cluster 2 would start at 32,
    // inside the reserved area of a FAT16 volume with its 32 root sectors.
    FatGeometrySolver solver(true, 0, 4);
    solver.add(40, 3);
    // The 4 reserved and 32 root sectors alone reach sector 36, so data at 32 is impossible even
    // before counting the FATs.
    EXPECT_FALSE(solver.add(56, 5));
}

// A sparse image with FAT directory clusters ("." and ".." entries) placed
// where a test wants them.
class FallbackImage {
public:
    // ftruncate sets the size without writing data, so every sector that a test does not fill
    // reads as zeros.
    explicit FallbackImage(std::uint64_t sectors) : path_(dir_.file("disk.img")) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(sectors * 512)), 0);
        ::close(fd);
    }
    // Opened without O_TRUNC, so that successive calls add to the same image. A failed ASSERT
    // leaves only this function, not the test that called it.
    void put(std::uint64_t sector, const std::vector<std::uint8_t>& bytes) {
        int fd = ::open(path_.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * 512)),
                  static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // Writes only the first sector of the cluster. The zeros after the two 32-byte entries mark
    // the end of the directory.
    void directoryCluster(std::uint64_t sector, std::uint32_t self, std::uint32_t parent) {
        std::vector<std::uint8_t> s(512, 0);
        auto entry = [&](std::size_t off, const char* name, std::uint32_t cluster) {
            std::fill(s.begin() + off, s.begin() + off + 11, ' ');
            for (std::size_t i = 0; name[i]; ++i) s[off + i] = static_cast<std::uint8_t>(name[i]);
            s[off + 11] = 0x10;
            // The cluster number is split: high 16 bits at offset 20, low 16 bits at 26, each
            // little-endian.
            s[off + 20] = static_cast<std::uint8_t>(cluster >> 16);
            s[off + 21] = static_cast<std::uint8_t>(cluster >> 24);
            s[off + 26] = static_cast<std::uint8_t>(cluster);
            s[off + 27] = static_cast<std::uint8_t>(cluster >> 8);
        };
        entry(0, ".", self);
        entry(32, "..", parent);
        put(sector, s);
    }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before path_, which is initialised from it.
    test::TempDir dir_;
    std::string path_;
};

class EstimateFatParametersTest : public ::testing::Test {
protected:
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    ScanTarget target;
    PartitionParams working;
    bool unusable = false;
    ScanProgress progress;

    // Can be called repeatedly in one test, but working and progress are not reset in between.
    // EXPECT is used because ASSERT needs a function returning void.
    bool estimate(const FallbackImage& image, const std::string& fs, std::uint64_t end) {
        Error error;
        const int n = registry.attachImage(image.path(), &error);
        EXPECT_GE(n, 0) << error;
        target.devicePath = storage::physicalDrivePath(n);
        target.fileSystem = fileSystemKind(fs);
        target.firstSector = 0;
        target.endSector = end;
        ParamsJob job{reader, target, working, unusable};
        job.progress = &progress;
        return estimateFatParameters(job);
    }
};

TEST_F(EstimateFatParametersTest, Fat32ClustersThreeAndFiveGiveTheGeometry) {
    FallbackImage image(20000);
    image.put(32, {0xF8, 0xFF, 0xFF, 0x0F});  // first FAT right after 32 reserved sectors
    image.directoryCluster(10000, 3, 0);
    image.directoryCluster(10016, 5, 3);
    ASSERT_TRUE(estimate(image, "FAT32", 20000));
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.Cluster0Start, 9976u);
    EXPECT_EQ(working.ReserveSectors, 32u);
    EXPECT_EQ(working.RootSectors, 0u);
    EXPECT_EQ(working.RootStart, 2u);
    // The 9960 sectors are shared by two FATs of 4980, so the second starts at 5012 and ends right
    // at cluster 2, sector 9992.
    EXPECT_EQ(working.SPF, (10000u - 8 - 32) / 2);
    EXPECT_EQ(working.firstFAT, 32u);
    EXPECT_EQ(working.secondFAT, 32u + working.SPF);
    // The status ends at the end sector, although the pair was complete at sector 10016.
    EXPECT_EQ(progress.status(), (ScanStatus{ScanStage::CalculatingParameters, 20000}));
}

TEST_F(EstimateFatParametersTest, Fat16FindsTheReservedAreaAndPlacesTheRoot) {
    FallbackImage image(4000);
    image.put(4, {0xF8, 0xFF, 0xFF, 0xFF});
    // Reserved 4, two FATs of 100, root 32: data at 236, clusters of 4 sectors.
    image.directoryCluster(236 + 4 * 4, 6, 0);
    // 20 sectors over 5 clusters gives 4 per cluster.
    image.directoryCluster(236 + 4 * 9, 11, 6);
    ASSERT_TRUE(estimate(image, "FAT16", 4000));
    EXPECT_EQ(working.ReserveSectors, 4u);
    EXPECT_EQ(working.RootSectors, 32u);
    EXPECT_EQ(working.SPC, 4u);
    EXPECT_EQ(working.Cluster0Start, 236u - 8);
    EXPECT_EQ(working.SPF, 100u);
    EXPECT_EQ(working.firstFAT, 4u);
    EXPECT_EQ(working.secondFAT, 104u);
    // A sector here, where the two FATs end (4 + 2 * 100), whereas the FAT32 test expects a
    // cluster number.
    EXPECT_EQ(working.RootStart, 204u);
}

// The reference must survive from one read to the next: 32 sectors over 4 clusters gives 8, and
// 500 - 3 * 8 = 476.
TEST_F(EstimateFatParametersTest, PairAcrossTwoReadsIsFound) {
    FallbackImage image(3000);
    image.directoryCluster(500, 3, 0);  // first read of 512 sectors
    image.directoryCluster(532, 7, 3);  // second read
    ASSERT_TRUE(estimate(image, "FAT32", 3000));
    EXPECT_EQ(working.SPC, 8u);
    EXPECT_EQ(working.Cluster0Start, 476u);
}

TEST_F(EstimateFatParametersTest, FailsWithOneClusterOtherFileSystemsOrAStop) {
    FallbackImage image(20000);
    image.directoryCluster(10000, 3, 0);
    EXPECT_FALSE(estimate(image, "FAT32", 20000));
    // From here on the image can be solved as FAT32, so the failures below come from the file
    // system or the stop alone.
    image.directoryCluster(10016, 5, 3);
    EXPECT_FALSE(estimate(image, "NTFS", 20000));
    EXPECT_FALSE(estimate(image, "exFAT", 20000));
    // Set last, since nothing in the fixture clears it again.
    progress.stopRequested = true;
    EXPECT_FALSE(estimate(image, "FAT32", 20000));
}

// Builds the job by hand because estimate() would attach an image; here no drive 7 is registered.
TEST_F(EstimateFatParametersTest, UnopenableDeviceFails) {
    target.devicePath = storage::physicalDrivePath(7);
    target.fileSystem = FileSystemKind::Fat32;
    target.endSector = 100;
    ParamsJob job{reader, target, working, unusable};
    EXPECT_FALSE(estimateFatParameters(job));
}

}  // namespace
}  // namespace salvage::fs
