#include "platform/disk_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "support/test_support.h"

namespace salvage::platform {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

TEST(BusName, FromUdevPropertiesOrTheSysfsDevicePath) {
    // idBus, idPath, sata, kernel name, device path, mmc type -> bus
    const std::vector<std::tuple<std::string, std::string, bool, std::string, std::string, std::string, std::string>>
        cases = {
            {"usb", "", false, "sdb", "", "", "USB"},
            {"", "pci-0000:00:14.0-usb-0:1:1.0-scsi-0:0:0:0", false, "sdb", "", "", "USB"},
            {"", "", false, "sdb", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6", "", "USB"},
            {"ata", "", true, "sda", "", "", "SATA"},
            {"ata", "", false, "sda", "", "", "ATA"},
            {"", "", false, "sda", "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0", "", "ATA"},
            {"", "", false, "nvme0n1", "", "", "NVME"},
            {"", "", false, "mmcblk0", "", "SD", "SD"},
            {"", "", false, "mmcblk1", "", "MMC", "MMC"},
            {"", "", false, "vda", "", "", "VIRTUAL"},
            {"scsi", "", false, "sdc", "", "", "SCSI"},
            {"", "", false, "loop0", "", "", "UNKNOWN"},
        };
    for (const auto& [bus, path, sata, name, device, mmc, expected] : cases)
        EXPECT_EQ(busName(bus, path, sata, name, device, mmc), expected) << name << " " << bus << " " << device;
}

TEST(DescribeDisk, ReadsAFakeSysfsTreeAndImages) {
    test::TempDir sysfs, dev, files;
    const fs::path usbDevice = sysfs.path() / "devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0";
    put(usbDevice / "vendor", "ACME    ");
    put(usbDevice / "model", "Stick           ");
    put(usbDevice / "rev", "1.00");
    fs::create_directories(sysfs.path() / "block/sdb");
    fs::create_directory_symlink(usbDevice, sysfs.path() / "block/sdb/device");
    put(sysfs.path() / "block/sdb/size", "15634432");
    put(sysfs.path() / "block/sdb/removable", "1");
    put(sysfs.path() / "block/sdb/queue/logical_block_size", "512");
    test::writeFile(files.file("card.img"), std::vector<std::uint8_t>(4096, 0));

    DeviceRegistry registry(sysfs.path().string(), dev.path().string());
    ASSERT_EQ(registry.attachImage(files.file("card.img")), 1);

    const auto sdb = describeDisk(registry, *registry.disk(0));
    ASSERT_TRUE(sdb);
    EXPECT_EQ(sdb->sizeBytes, 15634432ull * 512);
    EXPECT_TRUE(sdb->removable);
    EXPECT_EQ(sdb->bus, "USB");
    EXPECT_EQ(sdb->vendor, "ACME");
    EXPECT_EQ(sdb->model, "Stick");
    EXPECT_EQ(sdb->revision, "1.00");
    // No device file to ask: the usual 255 heads and 63 sectors per track.
    EXPECT_EQ(sdb->heads, 255u);
    EXPECT_EQ(sdb->sectorsPerTrack, 63u);

    const auto image = describeDisk(registry, *registry.disk(1));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->sizeBytes, 4096u);
    EXPECT_EQ(image->bus, "FILEBACKEDVIRTUAL");
    EXPECT_EQ(image->model, "card.img");

    // A disk gone from sysfs is not described.
    fs::remove_all(sysfs.path() / "block/sdb");
    fs::create_directories(sysfs.path() / "block/sdb");
    EXPECT_FALSE(describeDisk(registry, *registry.disk(0)));
}

}  // namespace
}  // namespace salvage::platform
