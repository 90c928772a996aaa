#include "platform/device_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace salvage::platform {
namespace {

namespace fs = std::filesystem;

void makeBlock(const fs::path& sysfs, const std::string& name, const std::string& loopBacking = "") {
    fs::create_directories(sysfs / "block" / name);
    if (!loopBacking.empty() || name.rfind("loop", 0) == 0) {
        fs::create_directories(sysfs / "block" / name / "loop");
        if (!loopBacking.empty()) std::ofstream(sysfs / "block" / name / "loop" / "backing_file") << loopBacking << "\n";
    }
}

TEST(DeviceRegistry, ListsWholeDisksByNameThenAttachedImages) {
    test::TempDir sysfs;
    for (const char* name : {"sdb", "sda", "nvme0n1", "mmcblk0", "mmcblk0boot0", "ram0", "zram0", "dm-0", "md0",
                             "sr0", "vda"})
        makeBlock(sysfs.path(), name);
    makeBlock(sysfs.path(), "loop0", "/srv/images/card.img");
    makeBlock(sysfs.path(), "loop1");  // no backing file: not attached

    test::TempDir files;
    test::writeFile(files.file("a.img"), std::vector<std::uint8_t>(1024, 0));
    DeviceRegistry registry(sysfs.path().string(), "/dev");
    ASSERT_EQ(registry.attachImage(files.file("a.img")), 6);

    std::vector<std::string> names;
    for (const auto& d : registry.disks()) names.push_back(d.isImage ? "image" : d.kernelName);
    EXPECT_EQ(names, (std::vector<std::string>{"loop0", "mmcblk0", "nvme0n1", "sda", "sdb", "vda", "image"}));
    EXPECT_EQ(registry.disk(3)->backingPath, "/dev/sda");
    EXPECT_EQ(registry.resolve("\\\\.\\PhysicalDrive6"), files.file("a.img"));
    EXPECT_EQ(registry.resolve("\\\\.\\PhysicalDrive7"), std::nullopt);
    EXPECT_EQ(registry.resolve("/dev/sdb1"), "/dev/sdb1");
}

TEST(DeviceRegistry, AttachingTheSameImageTwiceKeepsOneNumberAndMissingFilesFail) {
    test::TempDir files;
    test::writeFile(files.file("a.img"), std::vector<std::uint8_t>(512, 0));
    DeviceRegistry registry("/nonexistent", "/dev", false);
    EXPECT_EQ(registry.attachImage(files.file("a.img")), 0);
    EXPECT_EQ(registry.attachImage(files.file("a.img")), 0);
    Error error;
    EXPECT_EQ(registry.attachImage(files.file("missing.img"), &error), -1);
    EXPECT_EQ(error.detail, "cannot open disk image " + files.file("missing.img") + ": No such file or directory");
}

TEST(DeviceRegistry, NoMoreThanTwentySixDisks) {
    test::TempDir files;
    DeviceRegistry registry("/nonexistent", "/dev", false);
    for (int i = 0; i < kMaxDisks; ++i) {
        const std::string f = files.file("d" + std::to_string(i) + ".img");
        test::writeFile(f, std::vector<std::uint8_t>(512, 0));
        ASSERT_EQ(registry.attachImage(f), i);
    }
    const std::string extra = files.file("extra.img");
    test::writeFile(extra, std::vector<std::uint8_t>(512, 0));
    Error error;
    EXPECT_EQ(registry.attachImage(extra, &error), -1);
    EXPECT_NE(error.detail.find("26"), std::string::npos);
    EXPECT_EQ(error.kind, ErrorKind::Limit);
}

}  // namespace
}  // namespace salvage::platform
