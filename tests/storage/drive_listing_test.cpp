#include "storage/drive_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/volume_probe.h"
#include "storage/disk_image_builder.h"
#include "storage/logical_drive_listing.h"
#include "support/test_support.h"

namespace salvage::storage {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// A whole disk in the fake sysfs tree, its "device" link pointing under a
// USB or an ATA controller.
void addDisk(const fs::path& sysfs, const std::string& name, std::uint64_t sectors, bool removable, bool usb) {
    const fs::path device = sysfs / (usb ? "devices/pci0/usb1/1-1/host6/" : "devices/pci0/ata1/host0/") / name;
    put(device / "vendor", usb ? "ACME" : "");
    put(device / "model", usb ? "Stick" : "Internal SSD");
    fs::create_directories(sysfs / "block" / name);
    fs::create_directory_symlink(device, sysfs / "block" / name / "device");
    put(sysfs / "block" / name / "size", std::to_string(sectors));
    put(sysfs / "block" / name / "removable", removable ? "1" : "0");
}

void addPartition(const fs::path& sysfs, const std::string& disk, const std::string& name, std::uint64_t start,
                  std::uint64_t size) {
    put(sysfs / "block" / disk / name / "partition", "1");
    put(sysfs / "block" / disk / name / "start", std::to_string(start));
    put(sysfs / "block" / disk / name / "size", std::to_string(size));
}

void mkfsVfat(const std::string& file, std::uint64_t sectors, const std::string& label) {
    test::makeSparseImage(file, sectors);
    auto r = test::runCommand("mkfs.vfat --invariant -n " + label + " " + test::shellQuote(file));
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// sda: internal ATA disk. sdb: removable USB stick with an MBR FAT16
// partition (sdb1) and a volume the table does not show (sdb2). sdc: USB
// hard disk without a table. Then an attached image.
class DriveListingTest : public ::testing::Test {
protected:
    test::TempDir sysfs, dev, files;
    std::unique_ptr<platform::DeviceRegistry> registry;
    std::unique_ptr<SectorReader> reader;
    DriveState state;
    std::string mounts = files.file("mounts");

    void SetUp() override {
        addDisk(sysfs.path(), "sda", 1000215216, false, false);
        addDisk(sysfs.path(), "sdb", 131072, true, true);
        addDisk(sysfs.path(), "sdc", 131072, false, true);
        addPartition(sysfs.path(), "sdb", "sdb1", 2048, 65536);
        addPartition(sysfs.path(), "sdb", "sdb2", 67584, 20000);

        const std::string sdb = dev.file("sdb");
        test::makeSparseImage(sdb, 131072);
        test::sfdisk(sdb, "label: dos\nstart=2048, size=65536, type=6\n");
        test::stampFat16(sdb, 2048);
        test::makeSparseImage(dev.file("sdc"), 131072);
        mkfsVfat(dev.file("sdb1"), 65536, "CARD");
        mkfsVfat(dev.file("sdb2"), 20000, "SPARE");
        put(mounts, dev.file("sdb1") + " " + files.path().string() + " vfat rw 0 0");

        test::writeFile(files.file("disk.img"), std::vector<std::uint8_t>(32768, 0));
        registry = std::make_unique<platform::DeviceRegistry>(sysfs.path().string(), dev.path().string());
        ASSERT_EQ(registry->attachImage(files.file("disk.img")), 3);
        reader = std::make_unique<SectorReader>(*registry);
    }

    void listAll(bool allDisks) {
        ListingOptions options;
        options.allDisksProfile = allDisks;
        state.tree.rebuild();
        state.diskTable.reset();
        state.diskMediaList.clear();
        state.volumeList.clear();
        listDisks(state, *reader, options);
        listLogicalDrives(state, *reader, options, mounts);
    }

    std::vector<std::string> texts(DriveItemId parent) {
        std::vector<std::string> out;
        for (auto id : state.tree.children(parent)) out.push_back(state.tree.text(id));
        return out;
    }
};

TEST_F(DriveListingTest, DefaultProfileListsRemovableExternalAndImageDisksSortedByText) {
    listAll(false);
    EXPECT_EQ(
        texts(state.tree.physicalDrives()),
        (std::vector<std::string>{"Disk Image File (Disk3 - 32.00 KB)", "External hard disk media (Disk2 - 64.00 MB)",
                                  "Removable Media (Disk1 - 64.00 MB)"}));
    // Every described disk is recorded with its media kind, listed or not.
    EXPECT_EQ(state.diskMediaList, (std::vector<std::string>{"0", "Fixed hard disk media", "1", "Removable Media", "2",
                                                             "External hard disk media", "3", "Disk Image File"}));
    const DriveItemId stick = state.tree.findDiskItem(1, state.tree.physicalDrives());
    auto info = state.tree.info(stick);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->model, "ACME Stick USB Device");
    EXPECT_EQ(info->interfaceType, "USB");
    EXPECT_EQ(info->sectors, "131072");
    EXPECT_EQ(info->devicePath, "\\\\.\\PHYSICALDRIVE1");
    EXPECT_EQ(state.diskIdentities.size(), 3u);
    EXPECT_NE(std::find(state.diskIdentities.begin(), state.diskIdentities.end(),
                        "ACME Stick USB Device||64.00 MB||131072||1"),
              state.diskIdentities.end());

    // The table's partition, then the volume it does not show (ending more
    // than 63 sectors after the last listed partition).
    EXPECT_EQ(texts(stick), (std::vector<std::string>{"Partition - 1 ( FAT16 )", "Partition - 2 ( FAT16 )"}));
    EXPECT_EQ(state.diskTable.entry(1, 1)->startSector, 67584u);
    EXPECT_EQ(state.diskTable.entry(1, 1)->endSector, 87584u);
    EXPECT_EQ(state.tree.kind(state.tree.children(stick).front()), DriveItemKind::Partition);

    // Unpartitioned: the USB hard disk and the image.
    ASSERT_EQ(state.unpartitionedDisks.size(), 2u);
    EXPECT_EQ(state.unpartitionedDisks[0].devicePath, "\\\\.\\PhysicalDrive2");
    EXPECT_EQ(state.unpartitionedDisks[0].totalSectors, 131072u);
    EXPECT_EQ(state.unpartitionedDisks[1].devicePath, "\\\\.\\PhysicalDrive3");

    // Logical drives of the stick; the mounted one shows its mount point.
    const auto volumes = texts(state.tree.logicalDrives());
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0], files.path().string() + " (32.00 MB - CARD - FAT16)");
    EXPECT_EQ(volumes[1], dev.file("sdb2") + " (9.77 MB - SPARE - FAT16)");
    auto v1 = state.tree.info(state.tree.children(state.tree.logicalDrives())[0]);
    EXPECT_EQ(v1->driveText, "sdb1");
    EXPECT_EQ(v1->diskNumber, 1);
    EXPECT_EQ(v1->volumeStart, 2048u);
    EXPECT_EQ(v1->volumeEnd, 67584u);
    EXPECT_FALSE(v1->isDynamic);
    EXPECT_NE(v1->freeText, "Unknown Size ");
    EXPECT_EQ(state.tree.info(state.tree.children(state.tree.logicalDrives())[1])->freeText, "Unknown Size ");
    EXPECT_EQ(state.volumeList.front(), dev.file("sdb1") + "|65536");
}

TEST_F(DriveListingTest, AllDisksProfileAddsTheInternalDisk) {
    listAll(true);
    EXPECT_EQ(texts(state.tree.physicalDrives()).size(), 4u);
    EXPECT_NE(state.tree.findDiskItem(0, state.tree.physicalDrives()), kNoDriveItem);
    EXPECT_EQ(state.tree.text(state.tree.findDiskItem(0, state.tree.physicalDrives())),
              "Fixed hard disk media (Disk0 - 476.94 GB)");
    ASSERT_TRUE(selectDiskContext(state, 1, state.tree.physicalDrives()));
    EXPECT_EQ(state.currentDisk, 1);
    EXPECT_EQ(state.currentTotalSectors, 131072u);
    EXPECT_EQ(state.currentIdentity, "ACME Stick USB Device||64.00 MB||131072||1");
    EXPECT_FALSE(selectDiskContext(state, 9, state.tree.physicalDrives()));
}

TEST_F(DriveListingTest, LogicalDriveIdsMapToTheirDiskAndSectors) {
    // sdc carries a file system on the whole disk; the internal sda one in
    // its first partition.
    mkfsVfat(dev.file("sdc"), 131072, "WHOLE");
    addPartition(sysfs.path(), "sda", "sda1", 2048, 40960);
    mkfsVfat(dev.file("sda1"), 40960, "SYSTEM");

    struct Case {
        const char* id;
        bool allDisks;
        bool listed;
        int disk;
        std::uint64_t start, end;
    };
    const std::vector<Case> cases = {
        {"sdb1", false, true, 1, 2048, 67584},   // sysfs start 2048, size 65536
        {"sdb2", false, true, 1, 67584, 87584},  // a volume the partition table does not show
        {"sdc", false, true, 2, 0, 131072},      // whole-disk volume: the whole disk
        {"sda1", false, false, 0, 0, 0},         // internal disk: hidden by the default profile
        {"sda1", true, true, 0, 2048, 43008},    // ... listed with every disk
        {"sdb", false, false, 0, 0, 0},          // a partitioned disk is no volume itself
        {"sdb3", false, false, 0, 0, 0},         // no such volume
    };
    for (const auto& c : cases) {
        listAll(c.allDisks);
        const auto volume = findLogicalDrive(state, c.id);
        ASSERT_EQ(volume != nullptr, c.listed) << c.id;
        if (!volume) continue;
        EXPECT_EQ(volume->driveText, c.id);
        EXPECT_EQ(volume->diskNumber, c.disk) << c.id;
        EXPECT_EQ(volume->volumeStart, c.start) << c.id;
        EXPECT_EQ(volume->volumeEnd, c.end) << c.id;
        EXPECT_EQ(volume->sectorsText, std::to_string(c.end - c.start)) << c.id;
        EXPECT_EQ(volume->fileSystemText, "FAT16") << c.id;
        EXPECT_FALSE(volume->isDynamic) << c.id;
        EXPECT_EQ(platform::volumeDevicePath(*registry, c.id), dev.file(c.id));
        // The volume list names it by that device, as a log's drive reference does.
        EXPECT_NE(
            std::find(state.volumeList.begin(), state.volumeList.end(), dev.file(c.id) + "|" + volume->sectorsText),
            state.volumeList.end())
            << c.id;
    }
}

TEST_F(DriveListingTest, VolumeOfADynamicDiskIsMarkedSo) {
    // An LDM entry in sdb's table makes every volume of sdb dynamic.
    test::sfdisk(dev.file("sdb"), "label: dos\nstart=2048, size=65536, type=6\nstart=67584, size=20000, type=42\n");
    test::stampFat16(dev.file("sdb"), 2048);
    listAll(false);
    const auto volume = findLogicalDrive(state, "sdb2");
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->isDynamic);
    EXPECT_EQ(volume->volumeStart, 67584u);
}

TEST_F(DriveListingTest, OnePartitionReachingPastTheDiskIsCutToIt) {
    // sdc's table: one FAT32 partition running 1000 sectors past the disk's
    // end. The disk's size is exact, so what lies past it is not there: the
    // disk keeps its size and the partition ends with it.
    const std::string sdc = dev.file("sdc");
    test::patchBytes(sdc, 446 + 4, std::vector<std::uint8_t>{0x0C});
    test::patchLe32(sdc, 446 + 8, 2048);
    test::patchLe32(sdc, 446 + 12, 131072 - 2048 + 1000);
    test::patchBytes(sdc, 510, std::vector<std::uint8_t>{0x55, 0xAA});
    listAll(false);
    auto info = state.tree.info(state.tree.findDiskItem(2, state.tree.physicalDrives()));
    EXPECT_EQ(info->sectors, "131072");
    EXPECT_NE(std::find(state.diskIdentities.begin(), state.diskIdentities.end(),
                        "ACME Stick USB Device||64.00 MB||131072||2"),
              state.diskIdentities.end());
    const auto entry = state.diskTable.entry(2, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->startSector, 2048u);
    EXPECT_EQ(entry->endSector, 131072u);
    EXPECT_EQ(entry->tableEndSector, 132072u);
}

TEST(DiskDriveInfo, ItemTextsOfAStickAndAnAdapterlessDisk) {
    platform::DiskDescription d;
    d.source.number = 1;
    d.sizeBytes = 8004829184ull;
    d.removable = true;
    d.bus = "USB";
    d.vendor = "acme";
    d.model = "Stick";
    const DriveInfo info = diskDriveInfo(d, 1, "Deep Search", "host");
    EXPECT_EQ(info.itemText, "Removable Media (Disk1 - 7.46 GB)");
    EXPECT_EQ(info.model, "acme Stick USB Device");
    EXPECT_EQ(info.vendorText, "");
    EXPECT_EQ(info.sizeKindText, "7.46 GB - Removable Media");
    EXPECT_EQ(info.cylinders, "973");  // 8,004,829,184 / (255 × 63 × 512)
    EXPECT_EQ(info.sectors, "15634432");
    EXPECT_EQ(info.diskSizeMiB, 7634u);
    EXPECT_EQ(info.modeName, "Deep Search");

    d.removable = false;
    EXPECT_EQ(diskMediaKind(d), kExternalHardDisk);
    d.bus = "SATA";
    EXPECT_EQ(diskMediaKind(d), kFixedHardDisk);
    EXPECT_FALSE(diskPassesFilter(kFixedHardDisk, false));
    EXPECT_TRUE(diskPassesFilter(kFixedHardDisk, true));
    EXPECT_TRUE(diskPassesFilter(kDiskImageFile, false));
}

}  // namespace
}  // namespace salvage::storage

namespace salvage::storage {
namespace {

TEST(RegisterVolumePartition, TheLastListedPartitionDecides) {
    struct Case {
        const char* name;
        std::uint64_t start, end;
        bool added;
    };
    // Listed: [2048, 10000) and [10000, 20000).
    const std::vector<Case> cases = {
        {"alreadyListed", 10000, 20000, false}, {"sameEndOtherStart", 12000, 20000, true},
        {"endsWithin63", 20000, 20063, false},  {"ends100After", 20000, 20100, true},
        {"endsBefore", 3000, 9000, false},
    };
    for (const auto& c : cases) {
        DriveState state;
        const DriveItemId disk = state.tree.insertDisk(4, "Removable Media (Disk4 - 1 GB)");
        state.diskTable.add(4, "FAT32", 2048, 10000, state.tree.addPartitionItem(1, "FAT32", disk));
        state.diskTable.add(4, "FAT32", 10000, 20000, state.tree.addPartitionItem(2, "FAT32", disk));
        EXPECT_EQ(registerVolumePartition(state, 4, c.start, c.end, "FAT"), c.added) << c.name;
        if (c.added) {
            EXPECT_EQ(state.tree.text(state.tree.children(disk).back()), "Partition - 3 ( FAT16 )") << c.name;
            EXPECT_EQ(state.diskTable.partitionType(4, 2), "FAT16");
        }
    }
    DriveState empty;
    empty.tree.insertDisk(4, "Removable Media (Disk4 - 1 GB)");
    EXPECT_FALSE(registerVolumePartition(empty, 4, 0, 100000, "NTFS"));
}

TEST(IsDynamicDisk, LdmTypeInTheMbrOrTheGpt) {
    test::TempDir dir;
    const std::string image = dir.file("disk.img");
    test::makeSparseImage(image, 131072);
    test::sfdisk(image, "label: dos\nstart=2048, size=10240, type=7\n");
    EXPECT_FALSE(isDynamicDisk(test::fileSectorRead(image), 131072));
    test::sfdisk(image, "label: dos\nstart=2048, size=10240, type=7\nstart=12288, size=10240, type=42\n");
    EXPECT_TRUE(isDynamicDisk(test::fileSectorRead(image), 131072));

    test::makeSparseImage(image, 131072);
    test::sgdisk(image, "-o -n 1:2048:+4M -t 1:0700");
    EXPECT_FALSE(isDynamicDisk(test::fileSectorRead(image), 131072));
    test::sgdisk(image, "-n 2:0:+1M -t 2:4200");
    EXPECT_TRUE(isDynamicDisk(test::fileSectorRead(image), 131072));
}

TEST(DriveTree, KindsAndPartitionItems) {
    DriveTree tree;
    const DriveItemId disk = tree.insertDisk(12, "Removable Media (Disk12 - 7.46 GB)");
    const DriveItemId part = tree.addPartitionItem(1, "FAT32", disk);
    const DriveItemId found = tree.insertRecognised(disk, "Recognised1 - 1.00 GB - NTFS");
    const DriveItemId volume = tree.insertLogicalDrive(12, "/media/card (7.46 GB - CARD - FAT32)");
    EXPECT_EQ(tree.kind(tree.root()), DriveItemKind::MyComputer);
    EXPECT_EQ(tree.kind(tree.physicalDrives()), DriveItemKind::PhysicalDrives);
    EXPECT_EQ(tree.kind(disk), DriveItemKind::Disk);
    EXPECT_EQ(tree.kind(part), DriveItemKind::Partition);
    EXPECT_EQ(tree.kind(found), DriveItemKind::Recognised);
    EXPECT_EQ(tree.kind(volume), DriveItemKind::LogicalDrive);
    EXPECT_EQ(tree.findDiskItem(12, tree.physicalDrives()), disk);
    EXPECT_EQ(tree.findDiskItem(1, tree.physicalDrives()), kNoDriveItem);
    // Not under a partition item; with no parent, under the selected item.
    EXPECT_EQ(tree.addPartitionItem(9, "NTFS", part), kNoDriveItem);
    tree.select(disk);
    EXPECT_NE(tree.addPartitionItem(3, "NTFS", kNoDriveItem), kNoDriveItem);
    EXPECT_EQ(tree.children(disk).size(), 3u);
    tree.rebuild();
    EXPECT_TRUE(tree.children(tree.physicalDrives()).empty());
}

// Kinds and numbers are the items' own fields: a label that reads like
// another kind or another disk changes neither.
TEST(DriveTree, ItemsCarryTheirKindAndNumbers) {
    DriveTree tree;
    const DriveItemId disk = tree.insertDisk(3, "Removable Media (Disk7 - Partition Recognised)");
    const DriveItemId other = tree.insertDisk(12, "x (Diskabc - 1 GB)");
    const DriveItemId part = tree.addPartitionItem(2, "exFAT", disk);
    const DriveItemId volume = tree.insertLogicalDrive(12, "/media/Recognised Partition (Disk3 - 1 GB)");
    const DriveItemId found = tree.insertRecognised(volume, "Recognised1 - 1.00 GB - NTFS");
    const DriveItemId stray = tree.insertLogicalDrive(-1, "/dev/loop9 (1.00 MB -  - FAT32)");

    struct Case {
        const char* name;
        DriveItemId id;
        DriveItemKind kind;
        std::optional<int> disk;
        std::uint32_t partition;
        const char* fileSystem;
    } cases[] = {
        {"root", tree.root(), DriveItemKind::MyComputer, std::nullopt, 0, ""},
        {"physical drives", tree.physicalDrives(), DriveItemKind::PhysicalDrives, std::nullopt, 0, ""},
        {"logical drives", tree.logicalDrives(), DriveItemKind::LogicalDrives, std::nullopt, 0, ""},
        {"disk whose label names disk 7", disk, DriveItemKind::Disk, 3, 0, ""},
        {"disk whose label holds no number", other, DriveItemKind::Disk, 12, 0, ""},
        {"partition takes its disk's number", part, DriveItemKind::Partition, 3, 2, "exFAT"},
        {"logical drive on disk 12", volume, DriveItemKind::LogicalDrive, 12, 0, ""},
        {"found file system on that drive's disk", found, DriveItemKind::Recognised, 12, 0, ""},
        {"logical drive on no listed disk", stray, DriveItemKind::LogicalDrive, std::nullopt, 0, ""},
        {"no item", kNoDriveItem, DriveItemKind::None, std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree.kind(c.id), c.kind) << c.name;
        EXPECT_EQ(tree.diskNumber(c.id), c.disk) << c.name;
        const auto item = tree.item(c.id);
        EXPECT_EQ(item ? item->partitionNumber : 0u, c.partition) << c.name;
        EXPECT_EQ(item ? item->fileSystem : std::string(), c.fileSystem) << c.name;
    }
    EXPECT_EQ(tree.text(part), "Partition - 2 ( exFAT )");
    EXPECT_EQ(tree.findDiskItem(3, tree.physicalDrives()), disk);
    EXPECT_EQ(tree.findDiskItem(7, tree.physicalDrives()), kNoDriveItem);
    // A logical drive is no disk item, whatever its number.
    EXPECT_EQ(tree.findDiskItem(12, tree.logicalDrives()), kNoDriveItem);
    EXPECT_EQ(tree.insertRecognised(kNoDriveItem, "Recognised2 - 1.00 GB - NTFS"), kNoDriveItem);
}

// An image with a labelled FAT32 partition and an unlabelled one: the labels
// are notes beside the items, never part of the texts the rules read.
TEST(DriveListingLabels, PartitionsShowTheirVolumeLabels) {
    test::TempDir files;
    const std::string image = files.file("two.img");
    test::makeSparseImage(image, 200000);
    test::sfdisk(image, "label: dos\nstart=2048, size=90000, type=c\nstart=92160, size=90000, type=c\n");
    for (const auto& [start, label] : {std::pair<int, std::string>{2048, "-n PHOTOS"}, {92160, ""}}) {
        const auto r = test::runCommand("mkfs.vfat -F 32 --invariant --offset " + std::to_string(start) + " " + label +
                                        " " + test::shellQuote(image) + " 45000");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    platform::DeviceRegistry registry("/nonexistent", "/dev", false);
    ASSERT_EQ(registry.attachImage(image), 0);
    SectorReader reader(registry);

    for (const bool readLabels : {true, false}) {
        SCOPED_TRACE(readLabels);
        DriveState state;
        ListingOptions options;
        options.readLabels = readLabels;
        listAllDrives(state, reader, options);
        const DriveItemId disk = state.tree.findDiskItem(0, state.tree.physicalDrives());
        EXPECT_EQ(state.tree.displayText(disk), "two.img \u2014 Disk Image File (Disk0 - 97.66 MB)");
        const auto parts = state.tree.children(disk);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(state.tree.text(parts[0]), "Partition - 1 ( FAT32 )");
        EXPECT_EQ(state.tree.displayText(parts[0]),
                  readLabels ? "Partition - 1 ( FAT32 ) \u2014 PHOTOS" : "Partition - 1 ( FAT32 )");
        EXPECT_EQ(state.tree.displayText(parts[1]), "Partition - 2 ( FAT32 )");
    }
}

TEST(DriveTree, NotesAreShownAsPlainCharacters) {
    DriveTree tree;
    const DriveItemId disk = tree.insertDisk(0, "Disk Image File (Disk0 - 1.00 MB)");
    tree.setNote(disk, "line\nbreak\x7f.img", NotePlace::Before);
    EXPECT_EQ(tree.displayText(disk), "line?break?.img \u2014 Disk Image File (Disk0 - 1.00 MB)");
    EXPECT_EQ(tree.text(disk), "Disk Image File (Disk0 - 1.00 MB)");
    EXPECT_EQ(tree.findDiskItem(0, tree.physicalDrives()), disk);
    tree.setNote(disk, "", NotePlace::Before);
    EXPECT_EQ(tree.displayText(disk), tree.text(disk));
    EXPECT_EQ(tree.displayText(kNoDriveItem), "");
}

TEST(DriveListingLabels, ALabelIsReadOnlyInsideItsWindow) {
    test::TempDir files;
    const std::string image = files.file("vol.img");
    test::makeSparseImage(image, 90000);
    ASSERT_EQ(test::runCommand("mkfs.vfat -F 32 --invariant -n INSIDE " + test::shellQuote(image)).exitCode, 0);
    EXPECT_EQ(platform::probeLabelAt(image, 0, 90000ull * 512), "INSIDE");
    EXPECT_EQ(platform::probeLabelAt(image, 512, 89000ull * 512), "");  // no boot sector where the window starts
    EXPECT_EQ(platform::probeLabelAt(image, 0, 0), "");
    EXPECT_EQ(platform::probeLabelAt(files.file("missing.img"), 0, 512), "");
}

}  // namespace
}  // namespace salvage::storage
