#include "storage/sector_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/test_support.h"

namespace salvage::storage {
namespace {

using test::TempDir;

// Writes `value` into every byte of sector `sector` of a (possibly sparse) file.
void stampSector(const std::string& path, std::uint64_t sector, std::uint8_t value) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> bytes(512, value);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * 512)), 512);
    ::close(fd);
}

class SectorReaderTest : public ::testing::Test {
protected:
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    SectorReader reader{registry};
    TempDir dir;

    std::string attach(const std::string& path) {
        std::string error;
        int n = registry.attachImage(path, &error);
        EXPECT_GE(n, 0) << error;
        return physicalDrivePath(n);
    }
};

TEST_F(SectorReaderTest, ReadsFirstSectorsOfAnAttachedImage) {
    const std::string image = dir.file("disk.img");
    for (std::uint64_t s = 0; s < 4; ++s) stampSector(image, s, static_cast<std::uint8_t>(0x10 + s));
    const std::string path = attach(image);
    EXPECT_EQ(path, "\\\\.\\PhysicalDrive0");

    std::vector<std::uint8_t> buf(1024, 0);
    ASSERT_TRUE(reader.readSectors(2, path, 1, buf.data(), false));
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(buf[511], 0x11);
    EXPECT_EQ(buf[512], 0x12);
}

TEST_F(SectorReaderTest, PositionsSectorsBeyondTwoToThe32WithA64BitOffset) {
    const std::string image = dir.file("huge.img");
    const std::uint64_t far = (1ull << 32) + 5;  // past 2 TiB
    stampSector(image, far, 0xAB);
    stampSector(image, far - (1ull << 32), 0x11);  // where a 32-bit truncation would land
    const std::string path = attach(image);

    std::vector<std::uint8_t> buf(512, 0);
    ASSERT_TRUE(reader.readSectors(1, path, far, buf.data(), false));
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[511], 0xAB);
}

TEST_F(SectorReaderTest, ReadPastTheEndIsTrueAndLeavesTheRestOfTheBuffer) {
    const std::string image = dir.file("short.img");
    stampSector(image, 0, 0x01);
    stampSector(image, 1, 0x02);
    const std::string path = attach(image);

    std::vector<std::uint8_t> buf(4 * 512, 0xEE);
    EXPECT_TRUE(reader.readSectors(4, path, 1, buf.data(), false));
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(buf[512], 0xEE);
    EXPECT_EQ(buf.back(), 0xEE);

    std::fill(buf.begin(), buf.end(), 0xEE);
    EXPECT_TRUE(reader.readSectors(1, path, 100, buf.data(), false));  // wholly past the end
    EXPECT_EQ(buf[0], 0xEE);

    // The counted read says how much of the buffer it filled.
    EXPECT_EQ(reader.readSectorBytes(4, path, 0, buf.data(), false), 2 * 512);
    EXPECT_EQ(reader.readSectorBytes(4, path, 1, buf.data(), false), 512);
    EXPECT_EQ(reader.readSectorBytes(4, path, 100, buf.data(), false), 0);
    EXPECT_EQ(reader.readSectorBytes(1, dir.file("missing.img"), 0, buf.data(), false), -1);
}

TEST_F(SectorReaderTest, SharedFlagUsesTheSharedDeviceOnlyWhenOpen) {
    const std::string first = dir.file("first.img");
    const std::string second = dir.file("second.img");
    stampSector(first, 0, 0x01);
    stampSector(second, 0, 0x02);
    const std::string firstPath = attach(first);
    const std::string secondPath = attach(second);
    std::vector<std::uint8_t> buf(512, 0);

    // No shared device: the call opens the path it is given.
    ASSERT_TRUE(reader.readSectors(1, secondPath, 0, buf.data(), true));
    EXPECT_EQ(buf[0], 0x02);

    // With the shared device open, a shared read goes through it whatever path is named.
    ASSERT_TRUE(reader.openSharedDevice(firstPath));
    ASSERT_TRUE(reader.readSectors(1, secondPath, 0, buf.data(), true));
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_TRUE(reader.sharedDevice() != nullptr);  // still open afterwards

    // An unshared read ignores it.
    ASSERT_TRUE(reader.readSectors(1, secondPath, 0, buf.data(), false));
    EXPECT_EQ(buf[0], 0x02);

    reader.closeDevice();
    EXPECT_EQ(reader.sharedDevice(), nullptr);
}

TEST_F(SectorReaderTest, OpenDeviceReturnsTheSharedDeviceOnlyInBasicAndDeepSearch) {
    const std::string image = dir.file("disk.img");
    stampSector(image, 0, 0x01);
    const std::string path = attach(image);
    ASSERT_TRUE(reader.openSharedDevice(path));
    auto shared = reader.sharedDevice();

    for (int mode : {0, 1, 2, 3, 5}) {
        reader.currentMode = mode;
        auto handle = reader.openDevice(path);
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle == shared, mode == 1 || mode == 2) << "mode " << mode;
    }
}

TEST_F(SectorReaderTest, FailuresAreReportedAsFalse) {
    std::vector<std::uint8_t> buf(512, 0);
    EXPECT_FALSE(reader.readSectors(1, "/nonexistent/disk.img", 0, buf.data(), false));
    EXPECT_FALSE(reader.readSectors(1, physicalDrivePath(7), 0, buf.data(), false));  // no such disk

    const std::string image = dir.file("disk.img");
    stampSector(image, 0, 0x01);
    const std::string path = attach(image);
    // A byte count that does not fit 32 bits is refused.
    EXPECT_FALSE(reader.readSectors(0x800000, path, 0, buf.data(), false));
    // A read method other than 'N' reads nothing.
    reader.readMethod = 'F';
    EXPECT_FALSE(reader.readSectors(1, path, 0, buf.data(), false));
}

TEST(PhysicalDrivePaths, FixedTableAndParsing) {
    EXPECT_EQ(physicalDrivePath(0), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(physicalDrivePath(25), "\\\\.\\PhysicalDrive25");
    EXPECT_EQ(physicalDrivePath(26), "");
    EXPECT_EQ(platform::physicalDriveNumber("\\\\.\\PhysicalDrive12"), 12);
    EXPECT_EQ(platform::physicalDriveNumber("\\\\.\\PhysicalDrive"), std::nullopt);
    EXPECT_EQ(platform::physicalDriveNumber("\\\\.\\PhysicalDrive1x"), std::nullopt);
    EXPECT_EQ(platform::physicalDriveNumber("/dev/sdb"), std::nullopt);
}

}  // namespace
}  // namespace salvage::storage
