// A Deep Search stopped partway: the sweep ends at the next block, and what
// it found before is analysed, arranged and listed like a finished scan.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/device_registry.h"
#include "search/basic/folder_contents.h"
#include "search/deep/deep_search.h"
#include "search/periodic_jobs.h"
#include "storage/device.h"
#include "support/test_support.h"
#include "support/whole_disk_target.h"

namespace salvage::search {
namespace {

// The image's bytes; a sweep's block read (32 KiB or more) that reaches
// `stopAt` asks the scan to stop. The small reads of the boot sector and
// its structures before the sweep do not.
class StoppingDevice final : public storage::Device {
public:
    StoppingDevice(std::vector<std::uint8_t> bytes, std::string devicePath, std::string file, std::uint64_t stopAt,
                   ScanProgress& progress)
        : Device(std::move(devicePath), 512, bytes.size()),
          bytes_(std::move(bytes)),
          file_(std::move(file)),
          stopAt_(stopAt),
          progress_(progress) {}
    const std::string& filePath() const override { return file_; }

protected:
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& /*error*/) override {
        if (length >= 32768 && offset + length > stopAt_) progress_.stopRequested = true;
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(length, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::string file_;
    std::uint64_t stopAt_;
    ScanProgress& progress_;
};

// A Deep Search of a whole attached image as `fileSystem`.
fs::ScanTarget wholeDisk(const std::string& devicePath, int disk, std::uint64_t sectors,
                         FileSystemKind fileSystem = FileSystemKind::Fat32) {
    return test::wholeDiskTarget(devicePath, disk, sectors, fileSystem);
}

TEST(DeepSearchStopped, WhatWasFoundBeforeTheStopIsArrangedAndListed) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const std::string image = test::fixturePath("deep_fat32_reformat.img");
    Error error;
    const int disk = registry.attachImage(image, &error);
    ASSERT_GE(disk, 0) << error;
    const std::string devicePath = storage::physicalDrivePath(disk);

    DeepSearchState state;
    auto bytes = test::readFile(image);
    const std::uint64_t end = bytes.size() / 512;
    // The old directories lie around sector 3300 to 3700; the stop comes
    // with the block that holds them, long before the end of the image.
    reader.setSharedDevice(
        std::make_shared<StoppingDevice>(std::move(bytes), devicePath, registry.disk(disk)->backingPath, 3072ull * 512,
                                         state.progress));

    startDeepScan(state, wholeDisk(devicePath, disk, end));
    ASSERT_TRUE(runDeepScan(reader, state));

    EXPECT_TRUE(state.finished);
    EXPECT_TRUE(state.sweepEnded);
    EXPECT_LT(state.progress.currentSector.load(), end / 2);
    ASSERT_EQ(state.fileSystems.size(), 1u);

    nameAllFolders(reader, state);
    const auto& tree = state.records.tree;
    results::TreeItem canon = results::kNoItem;
    for (const auto& node : tree.folderNodes())
        if (node.self == 2208) canon = node.item;  // the old DCIM/100CANON
    ASSERT_NE(canon, results::kNoItem);
    EXPECT_EQ(tree.text(canon), "100CANON");
    std::set<std::string> files;
    for (const auto& row : listFolderContents(reader, state, canon).rows)
        if (!row.entry.folder) files.insert(row.entry.name);
    EXPECT_EQ(files, (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}));
    reader.closeDevice();
}

// NTFS: the sweep stops after the first block, which holds the MFT; the
// folders and files of its records are arranged and listed.
TEST(DeepSearchStopped, AnNtfsSweepStoppedEarlyArrangesItsRecords) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const std::string image = test::fixturePath("ntfs.img");
    Error error;
    const int disk = registry.attachImage(image, &error);
    ASSERT_GE(disk, 0) << error;
    const std::string devicePath = storage::physicalDrivePath(disk);
    DeepSearchState state;
    auto bytes = test::readFile(image);
    const std::uint64_t end = bytes.size() / 512;
    // The file as the registry names it (absolute, in the system's form).
    reader.setSharedDevice(std::make_shared<StoppingDevice>(std::move(bytes), devicePath,
                                                            registry.disk(disk)->backingPath, 512, state.progress));

    startDeepScan(state, wholeDisk(devicePath, disk, end, FileSystemKind::Ntfs));
    ASSERT_TRUE(runDeepScan(reader, state));
    EXPECT_TRUE(state.finished);
    EXPECT_LT(state.progress.currentSector.load(), end / 2);

    const auto& tree = state.records.tree;
    results::TreeItem documents = results::kNoItem;
    for (const auto& node : tree.folderNodes())
        if (node.name == "Documents") documents = node.item;
    ASSERT_NE(documents, results::kNoItem);
    EXPECT_FALSE(listFolderContents(reader, state, documents).rows.empty());
    reader.closeDevice();
}

// The folder texts of a tree, each with its parent's text and Cluster0Start.
std::multiset<std::string> treeShape(const results::ResultsTree& tree) {
    std::multiset<std::string> out;
    for (const auto& node : tree.folderNodes())
        out.insert(tree.text(tree.parent(node.item)) + "/" + node.name + "@" + std::to_string(node.Cluster0Start));
    return out;
}

// The periodic analysis, root-name harvest and arrangement run as often as
// they can beside the sweep, and the rebuild takes over from them: the tree
// is the one a scan without them builds. (Built with the thread sanitizer,
// this is the race check of Deep Search.)
TEST(DeepSearchJobs, PeriodicJobsBesideTheSweepGiveTheSameTree) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const std::string image = test::fixturePath("deep_two_fat.img");
    Error error;
    const int disk = registry.attachImage(image, &error);
    ASSERT_GE(disk, 0) << error;
    const std::string devicePath = storage::physicalDrivePath(disk);
    const std::uint64_t sectors = test::readFile(image).size() / 512;

    DeepSearchState alone;
    startDeepScan(alone, wholeDisk(devicePath, disk, sectors));
    ASSERT_TRUE(runDeepScan(reader, alone));

    DeepSearchState busy;
    startDeepScan(busy, wholeDisk(devicePath, disk, sectors));
    {
        PeriodicJobs jobs;
        using std::chrono::milliseconds;
        jobs.add(milliseconds(1), [&] { analyseIncrementally(reader, busy); });
        jobs.add(milliseconds(1), [&] { harvestIncrementally(reader, busy); });
        jobs.add(milliseconds(1), [&] { arrangeIncrementally(reader, busy); });
        ASSERT_TRUE(runDeepScan(reader, busy));
    }
    EXPECT_EQ(busy.fileSystems.size(), 2u);
    nameAllFolders(reader, alone);
    nameAllFolders(reader, busy);
    EXPECT_EQ(treeShape(busy.records.tree), treeShape(alone.records.tree));
    reader.closeDevice();
}

}  // namespace
}  // namespace salvage::search
