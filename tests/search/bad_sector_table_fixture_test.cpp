// One unreadable sector under every engine, on the fixture images read
// through an in-memory copy: in empty space inside a block the engine reads
// it costs nothing; inside a directory, an MFT record, a boot sector or a
// carved file it costs what that sector held; and every engine records the
// sector, and only it, as unreadable. The sectors are found from the
// image's own layout (its boot sector and its manifest).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/device_registry.h"
#include "search/basic/basic_search.h"
#include "search/basic/folder_contents.h"
#include "search/deep/deep_search.h"
#include "search/partitions/partition_search.h"
#include "search/signature/carve_pass.h"
#include "search/signature/definitions/photo_definitions.h"
#include "storage/drive_listing.h"
#include "storage/memory_device.h"
#include "storage/sector_reader.h"
#include "support/manifest.h"
#include "support/test_support.h"
#include "support/whole_disk_target.h"

namespace salvage::search {
namespace {

constexpr std::uint64_t kSweepBlock = 2048;  // the sweeps' 1 MiB blocks

struct Image {
    std::string name;  // "ntfs"
    std::string path;
    std::vector<std::uint8_t> bytes;
    test::Manifest manifest;

    explicit Image(std::string fixture)
        : name(std::move(fixture)),
          path(test::fixturePath(name + ".img")),
          bytes(test::readFile(path)),
          manifest(test::loadManifest(name)) {}

    std::uint64_t sectors() const { return bytes.size() / 512; }
    const std::uint8_t* sector(std::uint64_t n) const { return bytes.data() + n * 512; }
    bool zero(std::uint64_t n) const {
        return std::all_of(sector(n), sector(n) + 512, [](std::uint8_t b) { return b == 0; });
    }
    const test::ManifestVolume& volume() const { return manifest.volumes.at(0); }
    const test::ManifestEntry& entry(const std::string& path) const {
        const test::ManifestEntry* e = volume().find(path);
        if (!e) throw std::runtime_error(name + ": no " + path + " in the manifest");
        return *e;
    }
};

// ---- Where things lie, from the boot sector of the image's first volume.

// The first sector of cluster `cluster` (FAT16/FAT32, exFAT).
std::uint64_t clusterSector(const Image& img, std::uint64_t cluster) {
    const std::uint64_t start = img.volume().startSector;
    const std::uint8_t* b = img.sector(start);
    if (img.volume().fileSystem == "exFAT") return start + le32(b, 88) + ((cluster - 2) << b[109]);
    const std::uint64_t spc = b[13];
    const std::uint64_t spf = le16(b, 22) ? le16(b, 22) : le32(b, 36);
    const std::uint64_t rootSectors = (std::uint64_t{le16(b, 17)} * 32 + 511) / 512;
    return start + le16(b, 14) + b[16] * spf + rootSectors + (cluster - 2) * spc;
}

// The first sector of MFT record `record` (the MFT of a fresh volume lies
// in one run).
std::uint64_t mftRecordSector(const Image& img, std::uint64_t record) {
    const std::uint64_t start = img.volume().startSector;
    const std::uint8_t* b = img.sector(start);
    return start + le64(b, 48) * b[13] + 2 * record;
}

// Where the directory of `folder` or the record of `path` begins.
std::uint64_t structureOf(const Image& img, const std::string& path) {
    const test::ManifestEntry& e = img.entry(path);
    return img.volume().fileSystem == "NTFS" ? mftRecordSector(img, e.self) : clusterSector(img, e.self);
}

// True when sector `n` holds data of a file of the manifest (the rest of a
// folder's cluster after its entries is empty space).
bool inAnEntry(const Image& img, std::uint64_t n) {
    if (img.volume().fileSystem == "NTFS") return false;
    const std::uint8_t* b = img.sector(img.volume().startSector);
    const std::uint64_t spc = img.volume().fileSystem == "exFAT" ? (1ull << b[109]) : b[13];
    for (const auto& e : img.volume().entries)
        for (const auto& [first, last] : e.folder ? decltype(e.clusterRuns){} : e.clusterRuns)
            if (n >= clusterSector(img, first) && n < clusterSector(img, last) + spc) return true;
    return false;
}

// An empty sector (all zeros, of no entry) after `from` in the same sweep
// block, at least `gap` sectors on; with `within`, no further than that.
std::uint64_t emptyAfter(const Image& img, std::uint64_t from, std::uint64_t gap = 1,
                         std::optional<std::uint64_t> within = std::nullopt) {
    const std::uint64_t blockEnd = std::min((from / kSweepBlock + 1) * kSweepBlock, img.sectors());
    const std::uint64_t end = within ? std::min(blockEnd, from + *within) : blockEnd;
    for (std::uint64_t n = from + gap; n < end; ++n)
        if (img.zero(n) && !inAnEntry(img, n)) return n;
    throw std::runtime_error(img.name + ": no empty sector after " + std::to_string(from));
}

// The first MFT slot past the records in use: both its sectors zero.
std::uint64_t emptyMftSlot(const Image& img) {
    for (std::uint64_t n = mftRecordSector(img, 0);; n += 2)
        if (img.zero(n) && img.zero(n + 1)) return n;
}

// The first sector that begins with a JPEG header.
std::uint64_t firstPhoto(const Image& img) {
    for (std::uint64_t n = 0; n < img.sectors(); ++n)
        if (img.sector(n)[0] == 0xFF && img.sector(n)[1] == 0xD8 && img.sector(n)[2] == 0xFF) return n;
    throw std::runtime_error(img.name + ": no photo");
}

// ---- What each engine finds.

struct Found {
    std::set<std::string> items;
    std::vector<storage::UnreadableRange> unreadable;
};

// An attached image read through an in-memory copy with one sector bad.
struct BadSectorDisk {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    int disk = -1;
    std::string devicePath;
    std::shared_ptr<storage::MemoryDevice> device;

    BadSectorDisk(const Image& img, std::optional<std::uint64_t> bad) {
        Error error;
        disk = registry.attachImage(img.path, &error);
        EXPECT_GE(disk, 0) << error;
        devicePath = storage::physicalDrivePath(disk);
        // The file as the registry names it (absolute, in the system's form),
        // so that the reader takes this device for the disk.
        device = storage::MemoryDevice::make(img.bytes, devicePath, 512, registry.disk(disk)->backingPath);
        if (bad) device->markUnreadable(*bad, 1);
        reader.setSharedDevice(device);
    }
    ~BadSectorDisk() { reader.closeDevice(); }
};

std::string pathOf(const results::ResultsTree& tree, results::TreeItem item) {
    std::string path;
    for (; item != results::kNoItem; item = tree.parent(item)) path = tree.text(item) + "/" + path;
    return path;
}

// Every folder of a search's results ("Root/Documents/") and every file
// listed in one ("Root/Documents/report.docx").
template <typename State>
std::set<std::string> listedItems(storage::SectorReader& reader, State& state) {
    std::set<std::string> out;
    const auto& tree = state.records.tree;
    for (const auto& node : tree.folderNodes()) {
        const std::string folder = pathOf(tree, node.item);
        out.insert(folder);
        for (const auto& row : listFolderContents(reader, state, node.item).rows)
            if (!row.entry.folder) out.insert(folder + row.entry.name);
    }
    return out;
}

Found basicSearch(const Image& img, std::optional<std::uint64_t> bad) {
    BadSectorDisk d(img, bad);
    BasicSelection sel;
    sel.fileSystem = fileSystemKind(img.volume().fileSystem);
    sel.diskNumber = static_cast<std::uint16_t>(d.disk);
    sel.partitionStart = img.volume().startSector;
    sel.partitionEnd = img.volume().startSector + img.volume().sectorCount;
    sel.diskSectors = img.sectors();
    sel.devicePath = d.devicePath;
    BasicSearchState state;
    startBasicScan(state, sel);
    EXPECT_TRUE(runBasicScan(d.reader, state)) << state.message;
    nameAllFolders(d.reader, state);
    return {listedItems(d.reader, state), d.device->unreadable().ranges()};
}

// A Deep Search of the whole image as the file system of its first volume.
Found deepSearch(const Image& img, std::optional<std::uint64_t> bad) {
    BadSectorDisk d(img, bad);
    DeepSearchState state;
    startDeepScan(state,
                  test::wholeDiskTarget(d.devicePath, d.disk, img.sectors(), fileSystemKind(img.volume().fileSystem)));
    EXPECT_TRUE(runDeepScan(d.reader, state));
    nameAllFolders(d.reader, state);
    return {listedItems(d.reader, state), d.device->unreadable().ranges()};
}

// The partitions a search of the whole disk finds: "NTFS at 75776".
Found partitionSearch(const Image& img, std::optional<std::uint64_t> bad, partitions::PartitionScanMode mode) {
    BadSectorDisk d(img, bad);
    storage::DriveState drives;
    storage::ListingOptions options;
    storage::listAllDrives(drives, d.reader, options);
    partitions::PartitionSearchDisk disk;
    disk.number = d.disk;
    disk.devicePath = d.devicePath;
    disk.totalSectors = img.sectors();
    disk.item = drives.tree.findDiskItem(d.disk, drives.tree.physicalDrives());
    EXPECT_NE(disk.item, storage::kNoDriveItem);
    ScanProgress progress;
    const partitions::PartitionSearchResult r =
        partitions::runPartitionSearch(d.reader, drives, disk, mode, {}, progress);
    Found out;
    for (const auto& f : r.found) out.items.insert(f.type + " at " + std::to_string(f.start));
    out.unreadable = d.device->unreadable().ranges();
    return out;
}

// The photos carving finds: "JPG at 12345, 67890 bytes, intact".
Found carving(const Image& img, std::optional<std::uint64_t> bad) {
    signature::SignatureDefinitions defs;
    std::istringstream in(
        "Extension : .jpg\nMaximum Size : 10000000\nHeader : FFD8FF\nHeader Offset : 1\nFooter :\nDescription : "
        "JPG\n");
    EXPECT_TRUE(signature::loadPhotoDefinitions(in, "test.dll", signature::PhotoPass::General, defs).refusals.empty());
    BadSectorDisk d(img, bad);
    test::TempDir dir;
    signature::CarveRequest r;
    r.devicePath = d.devicePath;
    r.endSector = img.sectors();
    r.outputRoot = dir.path() / "out";
    r.family = signature::CarveFamily::Photo;
    r.trim = true;
    Found out;
    signature::CarveHooks hooks;
    hooks.carved = [&](const signature::CarvedFile& f) {
        const char* check = f.check == formats::FileCheck::Intact    ? "intact"
                            : f.check == formats::FileCheck::Damaged ? "damaged"
                                                                     : "unchecked";
        out.items.insert("JPG at " + std::to_string(f.startSector) + ", " + std::to_string(f.size) + " bytes, " +
                         check);
    };
    hooks.mediaRemoved = [] { return signature::MediaAction::Retry; };
    signature::TypeList types;
    signature::CarveCounters counters;
    ScanProgress progress;
    const auto result = signature::carvePass(d.reader, r, defs.photoGeneral, types, counters, progress, hooks);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.unreadableSectors, bad ? 1u : 0u);
    out.unreadable = d.device->unreadable().ranges();
    return out;
}

using Engine = std::function<Found(const Image&, std::optional<std::uint64_t>)>;
const Engine kBasic = basicSearch;
const Engine kDeep = deepSearch;
const Engine kStandardPartitions = [](const Image& img, std::optional<std::uint64_t> bad) {
    return partitionSearch(img, bad, partitions::PartitionScanMode::Standard);
};
const Engine kAdvancedPartitions = [](const Image& img, std::optional<std::uint64_t> bad) {
    return partitionSearch(img, bad, partitions::PartitionScanMode::Advanced);
};
const Engine kCarving = carving;

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    for (const auto& x : a)
        if (!b.contains(x)) out.insert(x);
    return out;
}

using SectorPick = std::function<std::uint64_t(const Image&)>;

struct BadSectorCase {
    const char* engine;
    Engine run;
    const char* fixture;
    const char* where;
    SectorPick bad;
    std::set<std::string> lost;      // what the engine no longer finds
    std::set<std::string> appeared;  // where it finds what it still can of it
};

SectorPick at(std::uint64_t sector) {
    return [sector](const Image&) { return sector; };
}

TEST(BadSectorTable, OneUnreadableSectorCostsWhatItHeldInEveryEngineAndIsRecorded) {
    // clang-format off
    const std::vector<BadSectorCase> cases = {
        // ---- Basic Search: the FAT sweep of the data area, the MFT read, the
        // exFAT directories read cluster by cluster.
        {"Basic", kBasic, "fat32", "empty, in the sweep block of the first directory",
         [](const Image& i) { return emptyAfter(i, structureOf(i, "/DCIM")); }, {}, {}},
        // 100CANON's directory is one sector: the folder and its files go.
        {"Basic", kBasic, "fat32", "DCIM/100CANON's directory sector",
         [](const Image& i) { return structureOf(i, "/DCIM/100CANON"); },
         {"Root/DCIM/100CANON/", "Root/DCIM/100CANON/IMG_0001.JPG", "Root/DCIM/100CANON/_MG_0002.JPG",
          "Root/DCIM/100CANON/IMG_0003.JPG", "Root/DCIM/100CANON/photo.jpeg"}, {}},
        {"Basic", kBasic, "fat16", "empty, in the sweep block of the first directory",
         [](const Image& i) { return emptyAfter(i, structureOf(i, "/PHOTOS")); }, {}, {}},
        {"Basic", kBasic, "exfat", "empty, in DCIM's directory cluster after its entries",
         [](const Image& i) { return emptyAfter(i, structureOf(i, "/DCIM"), 1, 8); }, {}, {}},
        // DCIM's only sector holds the one entry that leads to 100MEDIA.
        {"Basic", kBasic, "exfat", "DCIM's directory sector",
         [](const Image& i) { return structureOf(i, "/DCIM"); },
         {"Root/DCIM/100MEDIA/", "Root/DCIM/100MEDIA/IMG_0001.JPG", "Root/DCIM/100MEDIA/IMG_0002.JPG",
          "Root/DCIM/100MEDIA/IMG_0003.JPG"}, {}},
        // One empty sector inside the sweep block of the MFT costs no record.
        {"Basic", kBasic, "ntfs", "an empty slot of the MFT", emptyMftSlot, {}, {}},
        // Basic Search lists the records it read: the record lost, its file goes.
        {"Basic", kBasic, "ntfs", "the first half of report.docx's MFT record",
         [](const Image& i) { return structureOf(i, "/Documents/report.docx"); },
         {"Root/Documents/report.docx"}, {}},
        // The folder's record lost, its files' records are read but have no
        // folder to be listed in.
        {"Basic", kBasic, "ntfs", "the first half of the Documents folder's MFT record",
         [](const Image& i) { return structureOf(i, "/Documents"); },
         {"Root/Documents/", "Root/Documents/A rather long file name with \u00fcn\u00efc\u00f6d\u00e9 characters in it.txt",
          "Root/Documents/minutes 2023.txt", "Root/Documents/report.docx", "Root/Documents/\u00dcberweisung.pdf"}, {}},

        // ---- Deep Search: the sweeps over the whole disk.
        // Just after the records in use, in the MFT's own sweep block.
        {"Deep", kDeep, "ntfs", "empty, in the block of the MFT",
         [](const Image& i) { return emptyMftSlot(i) + 2; }, {}, {}},
        // An MFT record lost: the parent's index still names the file or
        // folder, so the listing keeps it.
        {"Deep", kDeep, "ntfs", "the first half of report.docx's MFT record",
         [](const Image& i) { return structureOf(i, "/Documents/report.docx"); }, {}, {}},
        {"Deep", kDeep, "ntfs", "the first half of the Documents folder's MFT record",
         [](const Image& i) { return structureOf(i, "/Documents"); }, {}, {}},
        {"Deep", kDeep, "exfat", "empty, among the directories",
         [](const Image& i) { return emptyAfter(i, structureOf(i, "/DCIM/100MEDIA"), 100); }, {}, {}},
        // DCIM's only sector holds the entry that names 100MEDIA: the folder
        // is found, nameless and without a parent.
        {"Deep", kDeep, "exfat", "DCIM's directory sector",
         [](const Image& i) { return structureOf(i, "/DCIM"); },
         {"Root/DCIM/100MEDIA/", "Root/DCIM/100MEDIA/IMG_0001.JPG", "Root/DCIM/100MEDIA/IMG_0002.JPG",
          "Root/DCIM/100MEDIA/IMG_0003.JPG"},
         {"Root/KVR_Miscellaneous/DIR1/", "Root/KVR_Miscellaneous/DIR1/IMG_0001.JPG",
          "Root/KVR_Miscellaneous/DIR1/IMG_0002.JPG", "Root/KVR_Miscellaneous/DIR1/IMG_0003.JPG"}},
        {"Deep", kDeep, "deep_exfat_lost", "empty, among the directories", at(4300), {}, {}},
        // The old directories lie at 3346 to 3626, in the block from 3072.
        {"Deep", kDeep, "deep_fat32_reformat", "empty, before the old directories", at(3310), {}, {}},
        // 100CANON's one sector holds its four files; the numbered folders
        // after it count one fewer.
        {"Deep", kDeep, "deep_fat32_reformat", "the old DCIM/100CANON's directory sector", at(3498),
         {"Root/DIR3/100CANON/", "Root/DIR3/100CANON/IMG_0001.JPG", "Root/DIR3/100CANON/IMG_0002.JPG",
          "Root/DIR3/100CANON/IMG_0003.JPG", "Root/DIR3/100CANON/IMG_0004.JPG", "Root/DIR10/",
          "Root/DIR10/holiday video.mp4"},
         {"Root/DIR9/", "Root/DIR9/holiday video.mp4"}},

        // ---- The search for lost partitions: the standard one reads every
        // sector of the first 10240, the advanced one sweeps the disk.
        {"Standard partitions", kStandardPartitions, "lost_mbr", "empty, just before the first volume",
         [](const Image& i) { return i.volume().startSector - 1; }, {}, {}},
        {"Standard partitions", kStandardPartitions, "lost_mbr", "the boot sector of the NTFS volume",
         [](const Image& i) { return i.manifest.volumes.at(1).startSector; }, {"NTFS at 75776"}, {}},
        {"Advanced partitions", kAdvancedPartitions, "lost_mbr", "empty, just after the first boot sector",
         [](const Image& i) { return emptyAfter(i, i.volume().startSector); }, {}, {}},
        // The FAT32 volume is found all the same, from its directories.
        {"Advanced partitions", kAdvancedPartitions, "lost_mbr", "the boot sector of the FAT32 volume",
         [](const Image& i) { return i.volume().startSector; }, {}, {}},

        // ---- Carving the photos of a card: the photo holding the sector is
        // carved all the same, with zeros for it, and reported damaged.
        {"Carving", kCarving, "card_reformat", "empty, after the partition table",
         [](const Image& i) { return emptyAfter(i, 0); }, {}, {}},
        {"Carving", kCarving, "card_reformat", "the middle of the first photo",
         [](const Image& i) { return firstPhoto(i) + 2; },
         {"JPG at 9299, 3000 bytes, intact"}, {"JPG at 9299, 3000 bytes, damaged"}},
    };
    // clang-format on
    std::map<std::string, Image> images;
    std::map<std::pair<std::string, std::string>, Found> whole;  // (engine, fixture) without a bad sector
    for (const auto& c : cases) {
        auto img = images.try_emplace(c.fixture, c.fixture).first;
        const std::uint64_t bad = c.bad(img->second);
        SCOPED_TRACE(std::string(c.engine) + " on " + c.fixture + ", sector " + std::to_string(bad) + ": " + c.where);
        const auto key = std::make_pair(std::string(c.engine), std::string(c.fixture));
        if (!whole.contains(key)) {
            whole[key] = c.run(img->second, std::nullopt);
            EXPECT_TRUE(whole[key].unreadable.empty());
        }
        const Found& clean = whole[key];
        ASSERT_GE(clean.items.size(), 2u);
        const Found hurt = c.run(img->second, bad);
        EXPECT_EQ(minus(clean.items, hurt.items), c.lost);
        EXPECT_EQ(minus(hurt.items, clean.items), c.appeared);
        EXPECT_EQ(hurt.unreadable, (std::vector<storage::UnreadableRange>{{bad, 1}}));
    }
}

}  // namespace
}  // namespace salvage::search
