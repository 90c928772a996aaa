// The Windows disk and volume queries' answers parsed from their bytes, as
// DeviceIoControl writes them on x64: a USB stick's storage descriptor and
// geometry, a disk's length, a partition's and a spanned volume's extents,
// and answers cut short or pointing outside themselves.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/disk_ioctl_results.h"

namespace salvage::platform {
namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// STORAGE_DEVICE_DESCRIPTOR of a 16 GB USB stick: the strings after the
// fixed part, padded with blanks as the device sends them.
std::vector<std::uint8_t> stickDescriptor() {
    std::vector<std::uint8_t> b(128, 0);
    const std::size_t vendor = 40, product = 50, revision = 70, serial = 76;
    put32(b, 0, 1);    // Version
    put32(b, 4, 100);  // Size
    b[8] = 0;          // DeviceType: direct access
    b[10] = 1;         // RemovableMedia
    put32(b, 12, vendor);
    put32(b, 16, product);
    put32(b, 20, revision);
    put32(b, 24, serial);
    put32(b, 28, 7);  // BusTypeUsb
    std::memcpy(&b[vendor], "SanDisk ", 9);
    std::memcpy(&b[product], "Cruzer Blade    ", 17);
    std::memcpy(&b[revision], "1.00", 5);
    std::memcpy(&b[serial], "4C530001230518", 15);
    return b;
}

TEST(DiskIoctlResults, StorageDescriptorOfAStick) {
    const auto d = parseStorageDeviceDescriptor(stickDescriptor());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->removable);
    EXPECT_EQ(storageBusName(d->busType), "USB");
    EXPECT_EQ(d->vendor, "SanDisk");
    EXPECT_EQ(d->product, "Cruzer Blade");
    EXPECT_EQ(d->revision, "1.00");
    EXPECT_EQ(d->serial, "4C530001230518");
}

TEST(DiskIoctlResults, StorageDescriptorStringsOutsideItAreEmpty) {
    auto b = stickDescriptor();
    put32(b, 12, 0);        // no vendor
    put32(b, 16, 500);      // product past the buffer
    put32(b, 20, 4);        // revision inside the fixed part
    put32(b, 24, 99);       // serial at the descriptor's last byte: cut there
    b[99] = 'X';
    const auto d = parseStorageDeviceDescriptor(b);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vendor, "");
    EXPECT_EQ(d->product, "");
    EXPECT_EQ(d->revision, "");
    EXPECT_EQ(d->serial, "X");

    // A string that runs to the end of the descriptor without its NUL, and
    // bytes that are not ASCII.
    auto c = stickDescriptor();
    put32(c, 4, 54);
    c[51] = 0xC3;
    const auto cut = parseStorageDeviceDescriptor(c);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->product, "C?uz");

    EXPECT_FALSE(parseStorageDeviceDescriptor(std::vector<std::uint8_t>(35, 0)));
    auto small = stickDescriptor();
    put32(small, 4, 20);  // Size smaller than the fixed part
    EXPECT_FALSE(parseStorageDeviceDescriptor(small));
}

TEST(DiskIoctlResults, BusNames) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "UNKNOWN"}, {1, "SCSI"}, {3, "ATA"}, {7, "USB"}, {11, "SATA"}, {12, "SD"}, {13, "MMC"},
        {14, "VIRTUAL"}, {15, "FILEBACKEDVIRTUAL"}, {17, "NVME"}, {20, "UNKNOWN"}, {0xFFFFFFFF, "UNKNOWN"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(storageBusName(type), name) << type;
}

TEST(DiskIoctlResults, GeometryAndLength) {
    // DISK_GEOMETRY_EX of the stick: 1946 cylinders of 255 x 63 sectors,
    // removable media, then the exact size, then partition data that is not
    // read.
    std::vector<std::uint8_t> b(64, 0xEE);
    put64(b, 0, 1946);
    put32(b, 8, kRemovableMedia);
    put32(b, 12, 255);
    put32(b, 16, 63);
    put32(b, 20, 512);
    put64(b, 24, 16'008'609'792ULL);
    const auto g = parseDriveGeometryEx(b);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cylinders, 1946u);
    EXPECT_EQ(g->mediaType, kRemovableMedia);
    EXPECT_EQ(g->tracksPerCylinder, 255u);
    EXPECT_EQ(g->sectorsPerTrack, 63u);
    EXPECT_EQ(g->bytesPerSector, 512u);
    EXPECT_EQ(g->diskSize, 16'008'609'792ULL);
    // Only the DISK_GEOMETRY, without the size: not a geometry to use.
    EXPECT_FALSE(parseDriveGeometryEx(std::vector<std::uint8_t>(b.begin(), b.begin() + 31)));

    std::vector<std::uint8_t> length(8, 0);
    put64(length, 0, 0x0000'0003'A380'0000ULL);
    EXPECT_EQ(parseLengthInfo(length), 0x0000'0003'A380'0000ULL);
    EXPECT_FALSE(parseLengthInfo(std::vector<std::uint8_t>(7, 0)));
}

TEST(DiskIoctlResults, VolumeExtents) {
    // A partition: one extent, 1 MiB into disk 2.
    std::vector<std::uint8_t> one(32, 0);
    put32(one, 0, 1);
    put32(one, 8, 2);
    put64(one, 16, 1 << 20);
    put64(one, 24, 15'000'000'000ULL);
    const auto single = parseVolumeDiskExtents(one);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ((*single)[0].diskNumber, 2u);
    EXPECT_EQ((*single)[0].startingOffset, 1u << 20);
    EXPECT_EQ((*single)[0].length, 15'000'000'000ULL);

    // A volume spanning two disks of a dynamic disk set.
    std::vector<std::uint8_t> two(56, 0);
    put32(two, 0, 2);
    put32(two, 8, 0);
    put64(two, 16, 0x7E00);
    put64(two, 24, 0x1000'0000);
    put32(two, 32, 1);
    put64(two, 40, 0x7E00);
    put64(two, 48, 0x2000'0000);
    const auto spanned = parseVolumeDiskExtents(two);
    ASSERT_TRUE(spanned);
    ASSERT_EQ(spanned->size(), 2u);
    EXPECT_EQ((*spanned)[1].diskNumber, 1u);
    EXPECT_EQ((*spanned)[1].length, 0x2000'0000u);

    // A count the buffer cannot hold, a huge count, an empty answer.
    auto shortOne = two;
    shortOne.resize(55);
    EXPECT_FALSE(parseVolumeDiskExtents(shortOne));
    auto huge = one;
    put32(huge, 0, 0xFFFFFFFF);
    EXPECT_FALSE(parseVolumeDiskExtents(huge));
    EXPECT_FALSE(parseVolumeDiskExtents(std::vector<std::uint8_t>(3, 0)));
    std::vector<std::uint8_t> none(8, 0);
    const auto empty = parseVolumeDiskExtents(none);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace salvage::platform
