#include "storage/sector_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "storage/memory_device.h"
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
        Error error;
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

    // The device's own result says how much of the buffer it filled.
    auto device = reader.openDevice(path);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->readSectors(0, 4, buf.data()).bytes, 2u * 512);
    EXPECT_EQ(device->readSectors(1, 4, buf.data()).bytes, 512u);
    EXPECT_EQ(device->readSectors(100, 4, buf.data()).bytes, 0u);
    EXPECT_FALSE(reader.openDevice(dir.file("missing.img")));
}

TEST_F(SectorReaderTest, SharedFlagUsesTheSharedDeviceOnlyForItsOwnPath) {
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

    // With the first disk shared, a shared read of the second still reads the second.
    ASSERT_TRUE(reader.openSharedDevice(firstPath));
    ASSERT_TRUE(reader.readSectors(1, secondPath, 0, buf.data(), true));
    EXPECT_EQ(buf[0], 0x02);
    ASSERT_TRUE(reader.readSectors(1, firstPath, 0, buf.data(), true));
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_TRUE(reader.sharedDevice() != nullptr);  // still open afterwards

    // A shared read of its path goes through the shared device, an unshared
    // one opens the path: a device in memory under the first disk's name
    // tells the two apart.
    reader.setSharedDevice(MemoryDevice::make(std::vector<std::uint8_t>(512, 0x77), firstPath));
    ASSERT_TRUE(reader.readSectors(1, firstPath, 0, buf.data(), true));
    EXPECT_EQ(buf[0], 0x77);
    ASSERT_TRUE(reader.readSectors(1, firstPath, 0, buf.data(), false));
    EXPECT_EQ(buf[0], 0x01);

    reader.closeDevice();
    EXPECT_EQ(reader.sharedDevice(), nullptr);
}

TEST_F(SectorReaderTest, OpenDeviceReturnsTheSharedDeviceForItsPathOnly) {
    const std::string image = dir.file("disk.img");
    const std::string other = dir.file("other.img");
    stampSector(image, 0, 0x01);
    stampSector(other, 0, 0x02);
    const std::string path = attach(image);
    const std::string otherPath = attach(other);
    auto shared = reader.openSharedDevice(path);
    ASSERT_TRUE(shared);
    EXPECT_EQ(reader.openSharedDevice(path), shared);  // kept when asked again

    std::vector<std::uint8_t> buf(512, 0);
    EXPECT_EQ(reader.openDevice(path), shared);
    auto device = reader.openDevice(otherPath);
    ASSERT_TRUE(device);
    EXPECT_NE(device, shared);
    ASSERT_TRUE(device->readSectors(0, 1, buf.data()).full());
    EXPECT_EQ(buf[0], 0x02);

    // Sharing another disk replaces the shared device; a path that cannot be
    // opened leaves it as it was.
    auto replaced = reader.openSharedDevice(otherPath);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, shared);
    Error error;
    EXPECT_FALSE(reader.openSharedDevice(physicalDrivePath(9), &error));
    EXPECT_EQ(error.detail, "no disk is known as \\\\.\\PhysicalDrive9");
    EXPECT_EQ(reader.sharedDevice(), replaced);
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

    // A read the device fails is false and leaves its mark on the device.
    auto bad = MemoryDevice::make(std::vector<std::uint8_t>(4 * 512, 0x33), path);
    bad->markUnreadable(2, 1);
    reader.setSharedDevice(bad);
    std::vector<std::uint8_t> two(2 * 512, 0);
    EXPECT_TRUE(reader.readSectors(2, path, 0, two.data(), true));
    EXPECT_FALSE(reader.readSectors(2, path, 1, two.data(), true));
    EXPECT_EQ(bad->unreadable().ranges(), (std::vector<UnreadableRange>{{1, 2}}));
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
