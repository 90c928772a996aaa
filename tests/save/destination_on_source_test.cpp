// A destination on the device being recovered is refused: the source block
// device itself, another partition of its disk, or a file system mounted
// from the source image through a loop device. Sysfs is a fake tree here.

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "save/destination_check.h"
#include "save/save_messages.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

namespace fsys = std::filesystem;

struct FakeSysfs {
    test::TempDir dir;
    fsys::path root = dir.path() / "sys";

    FakeSysfs() {
        fsys::create_directories(root / "dev" / "block");
        disk("sda", 8, 0);
        partition("sda", "sda1", 8, 1);
        partition("sda", "sda2", 8, 2);
        disk("sdb", 8, 16);
        disk("loop0", 7, 0);
        partition("loop0", "loop0p1", 7, 1);
        fsys::create_directories(root / "devices" / "loop0" / "loop");
        std::ofstream(root / "devices" / "loop0" / "loop" / "backing_file")
            << (dir.path() / "card.img").string() << "\n";
        std::ofstream(dir.path() / "card.img") << "image";
    }
    void link(const fsys::path& folder, int major, int minor) {
        fsys::create_directory_symlink(folder,
                                       root / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)));
    }
    void disk(const std::string& name, int major, int minor) {
        const auto folder = root / "devices" / name;
        fsys::create_directories(folder);
        link(folder, major, minor);
    }
    void partition(const std::string& diskName, const std::string& name, int major, int minor) {
        const auto folder = root / "devices" / diskName / name;
        fsys::create_directories(folder);
        std::ofstream(folder / "partition") << "1\n";
        link(folder, major, minor);
    }
};

TEST(DestinationOnSource, SameDiskOrTheImageBehindALoopDevice) {
    FakeSysfs sys;
    const SourceIdentity sda{true, makedev(8, 0), {}};
    const SourceIdentity sda1{true, makedev(8, 1), {}};
    const SourceIdentity image{false, 0, fsys::canonical(sys.dir.path() / "card.img").string()};
    const SourceIdentity otherImage{false, 0, "/elsewhere/other.img"};
    const struct {
        dev_t fileSystem;
        const SourceIdentity& source;
        bool refused;
    } cases[] = {
        {makedev(8, 1), sda1, true},                                  // the scanned partition itself
        {makedev(8, 2), sda1, true},                                  // another partition of the same disk
        {makedev(8, 1), sda, true},                                   // a partition of the scanned disk
        {makedev(8, 16), sda, false},                                 // another disk
        {makedev(8, 16), sda1, false}, {makedev(7, 1), image, true},  // mounted from the image
        {makedev(7, 0), image, true},  {makedev(7, 1), otherImage, false},
        {makedev(8, 1), image, false}, {makedev(0, 45), sda, false},  // not a block device sysfs knows (tmpfs)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileSystemOnSource(c.fileSystem, c.source, sys.root.string()), c.refused)
            << major(c.fileSystem) << ":" << minor(c.fileSystem);
    }
}

TEST(DestinationOnSource, AnImageFileIsNotAFileSystemOfItsFolder) {
    test::TempDir dir;
    const std::string image = dir.file("card.img");
    std::ofstream(image) << "image";
    // A folder beside the image, and one not made yet: both fine.
    EXPECT_EQ(destinationOnSource(dir.file("out"), image), std::nullopt);
    EXPECT_EQ(destinationOnSource(dir.file("not/made/yet"), image), std::nullopt);
    EXPECT_EQ(destinationOnSource(dir.file("out"), ""), std::nullopt);
    EXPECT_TRUE(fsys::is_directory(dir.path()));
    EXPECT_FALSE(fsys::exists(dir.path() / "not"));  // the check itself creates nothing
}

}  // namespace
}  // namespace salvage::save
