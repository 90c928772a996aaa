// What a Deep Search reads beyond its sweep: the exFAT directories the sweep
// meets are decoded from its block, not read again; naming the folders of a
// Deep Search of FAT reads each block of a file system's FAT once, however
// many folders it names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/device_registry.h"
#include "search/basic/folder_contents.h"
#include "search/deep/deep_search.h"
#include "storage/device.h"
#include "storage/sector_reader.h"
#include "support/counting_device.h"
#include "support/test_support.h"
#include "support/whole_disk_target.h"

namespace salvage::search {
namespace {

constexpr std::size_t kSector = 512;

using test::CountingDevice;

struct CountedScan {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    std::shared_ptr<CountingDevice> device;
    DeepSearchState state;

    // A Deep Search of the whole fixture `image` as `fileSystem`.
    void run(const std::string& image, FileSystemKind fileSystem) {
        const std::string path = test::fixturePath(image);
        Error error;
        const int disk = registry.attachImage(path, &error);
        ASSERT_GE(disk, 0) << error;
        const std::string devicePath = storage::physicalDrivePath(disk);
        auto bytes = test::readFile(path);
        const std::uint64_t sectors = bytes.size() / kSector;
        device = std::make_shared<CountingDevice>(std::move(bytes), devicePath, registry.disk(disk)->backingPath);
        reader.setSharedDevice(device);
        startDeepScan(state, test::wholeDiskTarget(devicePath, disk, sectors, fileSystem));
        ASSERT_TRUE(runDeepScan(reader, state));
        ASSERT_TRUE(state.finished);
    }
};

// The exFAT fixtures' directories lie in the cluster heap the sweep goes
// through: each of their sectors is read once, by the sweep, and the records
// are those of the directories read.
TEST(DeepSearchReads, ExfatDirectoriesAreReadOnceBySweep) {
    for (const char* image : {"exfat.img", "deep_exfat_bigdir.img", "deep_exfat_lost.img"}) {
        SCOPED_TRACE(image);
        CountedScan scan;
        scan.run(image, FileSystemKind::Exfat);
        if (HasFatalFailure()) return;
        const fs::PartitionParams p = scan.state.workingParams;
        ASSERT_GT(p.SPC, 0u);
        // From the cluster after the root's on: what lies before (the boot
        // region, the FAT, the bitmap and up-case table, the root read
        // first) is read before the sweep starts.
        const std::uint64_t afterRoot = p.Cluster0Start + (p.RootStart + 1) * std::uint64_t{p.SPC};
        EXPECT_EQ(scan.device->readAgain(afterRoot), 0u);
        EXPECT_GT(scan.state.records.entries.size(), 0u);
        scan.reader.closeDevice();
    }
}

// Naming every folder of a Deep Search of FAT32: each FAT block is read once.
TEST(DeepSearchReads, NamingFoldersReadsEachFatBlockOnce) {
    CountedScan scan;
    scan.run("deep_fat32_reformat.img", FileSystemKind::Fat32);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(scan.state.fileSystems.empty());
    std::fill(scan.device->reads.begin(), scan.device->reads.end(), 0);
    nameAllFolders(scan.reader, scan.state);
    std::uint64_t fatReads = 0;
    for (std::size_t i = 0; i < scan.state.fileSystems.size(); ++i) {
        const auto row = scan.state.fileSystems.row(i);
        if (!row || row->SPF == 0) continue;
        for (std::uint64_t s = row->firstFAT; s < row->firstFAT + row->SPF && s < scan.device->reads.size(); ++s) {
            EXPECT_LE(scan.device->reads[s], 1u) << "FAT sector " << s;
            fatReads += scan.device->reads[s];
        }
    }
    EXPECT_GT(fatReads, 0u);  // the naming went through the FAT
    scan.reader.closeDevice();
}

}  // namespace
}  // namespace salvage::search
