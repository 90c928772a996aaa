// One unreadable sector under the Deep Search sweeps: in empty space inside
// a sweep block it costs nothing, inside a directory or an MFT record it
// costs what that sector held, and the scan reports it as unreadable.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/device_registry.h"
#include "search/basic/folder_contents.h"
#include "search/deep/deep_search.h"
#include "storage/memory_device.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"
#include "support/whole_disk_target.h"

namespace salvage::search {
namespace {

struct DeepResult {
    std::set<std::string> items;  // "Root/Documents/" for a folder, "Root/Documents/report.docx" for a file
    std::vector<storage::UnreadableRange> unreadable;
};

std::string pathOf(const results::ResultsTree& tree, results::TreeItem item) {
    std::string path;
    for (; item != results::kNoItem; item = tree.parent(item)) path = tree.text(item) + "/" + path;
    return path;
}

// A Deep Search of the whole image as `fileSystem` through an in-memory
// copy of it with `bad` unreadable; every folder is named and listed.
DeepResult deepSearch(const std::string& fixture, FileSystemKind fileSystem, std::optional<std::uint64_t> bad) {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    const std::string image = test::fixturePath(fixture);
    Error error;
    const int disk = registry.attachImage(image, &error);
    EXPECT_GE(disk, 0) << error;
    const std::string devicePath = storage::physicalDrivePath(disk);
    auto bytes = test::readFile(image);
    const std::uint64_t sectors = bytes.size() / 512;
    auto device = storage::MemoryDevice::make(std::move(bytes), devicePath, 512, image);
    if (bad) device->markUnreadable(*bad, 1);
    reader.setSharedDevice(device);

    DeepSearchState state;
    startDeepScan(state, test::wholeDiskTarget(devicePath, disk, sectors, fileSystem));
    EXPECT_TRUE(runDeepScan(reader, state));
    nameAllFolders(reader, state);

    DeepResult out;
    const auto& tree = state.records.tree;
    for (const auto& node : tree.folderNodes()) {
        const std::string folder = pathOf(tree, node.item);
        out.items.insert(folder);
        for (const auto& row : listFolderContents(reader, state, node.item).rows)
            if (!row.entry.folder) out.items.insert(folder + row.entry.name);
    }
    out.unreadable = device->unreadable().ranges();
    reader.closeDevice();
    return out;
}

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const auto& x : a)
        if (!b.contains(x)) out.insert(x);
    return out;
}

struct BadSectorCase {
    const char* fixture;
    FileSystemKind fileSystem;
    std::uint64_t badSector;
    const char* where;
    std::set<std::string> lost;      // what the search no longer finds
    std::set<std::string> appeared;  // where it finds what it still can of it
};

TEST(DeepSweepBadSector, OneUnreadableSectorCostsWhatItHeldAndIsReported) {
    // clang-format off
    const std::vector<BadSectorCase> cases = {
        // The MFT's records lie in sectors 32 to 203 of the first 1 MiB block.
        {"ntfs.img", FileSystemKind::Ntfs, 206, "empty, in the block of the MFT", {}, {}},
        // An MFT record lost: the parent's index still names the file or
        // folder, so the listing keeps it.
        {"ntfs.img", FileSystemKind::Ntfs, 170, "the first half of report.docx's MFT record", {}, {}},
        {"ntfs.img", FileSystemKind::Ntfs, 168, "the first half of the Documents folder's MFT record", {}, {}},
        // Directories at 4122 (root), 4184 (DCIM), 4192 (100MEDIA) and 4368, in one block.
        {"exfat.img", FileSystemKind::Exfat, 4316, "empty, among the directories", {}, {}},
        // DCIM's only sector holds the entry that names 100MEDIA: the folder
        // is found, nameless and without a parent.
        {"exfat.img", FileSystemKind::Exfat, 4184, "DCIM's directory sector",
         {"Root/DCIM/100MEDIA/", "Root/DCIM/100MEDIA/IMG_0001.JPG", "Root/DCIM/100MEDIA/IMG_0002.JPG",
          "Root/DCIM/100MEDIA/IMG_0003.JPG"},
         {"Root/KVR_Miscellaneous/DIR1/", "Root/KVR_Miscellaneous/DIR1/IMG_0001.JPG",
          "Root/KVR_Miscellaneous/DIR1/IMG_0002.JPG", "Root/KVR_Miscellaneous/DIR1/IMG_0003.JPG"}},
        {"deep_exfat_lost.img", FileSystemKind::Exfat, 4300, "empty, among the directories", {}, {}},
        // The old directories lie at 3346 to 3626, in the block from 3072.
        {"deep_fat32_reformat.img", FileSystemKind::Fat32, 3310, "empty, before the old directories", {}, {}},
        // 100CANON's one sector holds its four files; the numbered folders
        // after it count one fewer.
        {"deep_fat32_reformat.img", FileSystemKind::Fat32, 3498, "the old DCIM/100CANON's directory sector",
         {"Root/DIR3/100CANON/", "Root/DIR3/100CANON/IMG_0001.JPG", "Root/DIR3/100CANON/IMG_0002.JPG",
          "Root/DIR3/100CANON/IMG_0003.JPG", "Root/DIR3/100CANON/IMG_0004.JPG", "Root/DIR10/",
          "Root/DIR10/holiday video.mp4"},
         {"Root/DIR9/", "Root/DIR9/holiday video.mp4"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " sector " + std::to_string(c.badSector) + ": " + c.where);
        const DeepResult whole = deepSearch(c.fixture, c.fileSystem, std::nullopt);
        ASSERT_GT(whole.items.size(), 3u);
        EXPECT_TRUE(whole.unreadable.empty());
        const DeepResult hurt = deepSearch(c.fixture, c.fileSystem, c.badSector);
        EXPECT_EQ(minus(whole.items, hurt.items), c.lost);
        EXPECT_EQ(minus(hurt.items, whole.items), c.appeared);
        EXPECT_EQ(hurt.unreadable, (std::vector<storage::UnreadableRange>{{c.badSector, 1}}));
    }
}

}  // namespace
}  // namespace salvage::search
