// The parameters the desktop's partition search works out for partitions it
// finds, on a disk whose partition table is gone; expected values are those
// the image's manifest records from the tools that made it.

#include <gtest/gtest.h>

#include "app/partition_params.h"
#include "platform/device_registry.h"
#include "support/test_support.h"

namespace salvage::app {
namespace {

TEST(PartitionParamsFor, BootSectorsOfTheFoundPartitions) {
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    Error error;
    const int disk = registry.attachImage(test::fixturePath("lost_mbr.img"), &error);
    ASSERT_GE(disk, 0) << error;
    const auto params = partitionParamsFor(reader, disk);

    const auto fat = params("FAT32", 2048, 2048 + 73728);
    ASSERT_TRUE(fat.has_value());
    EXPECT_EQ(fat->SPC, 1u);
    EXPECT_EQ(fat->SPF, 567u);
    EXPECT_EQ(fat->ReserveSectors, 32u);
    EXPECT_EQ(fat->firstFAT, 2080u);
    EXPECT_EQ(fat->Cluster0Start, 3212u);
    EXPECT_EQ(fat->RootStart, 2u);

    const auto ntfs = params("NTFS", 75776, 75776 + 32768);
    ASSERT_TRUE(ntfs.has_value());
    EXPECT_EQ(ntfs->SPC, 8u);
    EXPECT_EQ(ntfs->Cluster0Start, 75776u);
    EXPECT_EQ(ntfs->mftStart, 75808u);

    // A type no search reads, and a start where no boot sector lies.
    EXPECT_FALSE(params("Unknown", 2048, 2048 + 73728).has_value());
    EXPECT_FALSE(params("NTFS", 4096, 4096 + 32768).has_value());
    // Nothing was opened as the shared device.
    EXPECT_EQ(reader.sharedDevice(), nullptr);
}

}  // namespace
}  // namespace salvage::app
