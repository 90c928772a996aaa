// The check of a file's data as a save writes it: runs in file order, not
// disk order; sparse runs as zeros; the resident bytes of a small file; a
// bad sector, a run list that ends early, or a size past the volume's end.

#include "fs/file_data_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/memory_device.h"

namespace salvage::fs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::FileCheck;

Bytes sample(const std::string& name) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/carve_samples/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A volume over a device and nothing else: the check reads through read().
class PlainVolume final : public Volume {
public:
    PlainVolume(const VolumeReader& device, VolumeSetup setup = {})
        : Volume(FileSystemKind::Fat32, device, std::move(setup)) {}
    std::optional<FileData> fileData(const results::FileEntry&) const override { return data; }
    EntryCompletion completeEntry(results::FileEntry&) const override { return EntryCompletion::Complete; }
    void listFolder(const FolderRequest&, std::vector<results::FileRow>&) const override {}
    std::optional<FileData> data;

protected:
    std::uint32_t clusterSectors() const override { return 0; }
    std::optional<std::uint64_t> clusterZeroSector() const override { return 0; }
};

// The photo's sectors on a 200-sector disk: its second half at sector 20,
// its first at sector 100 (a fragmented file), a sector of junk between.
struct Disk {
    Bytes photo = sample("plasma.jpg");
    std::uint64_t half = (photo.size() / 512 / 2);  // sectors in the first piece
    std::uint64_t sectors = (photo.size() + 511) / 512;
    std::shared_ptr<storage::MemoryDevice> device;
    Disk() {
        Bytes disk(200 * 512, 0x33);
        std::copy(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(half * 512), disk.begin() + 100 * 512);
        std::copy(photo.begin() + static_cast<std::ptrdiff_t>(half * 512), photo.end(), disk.begin() + 20 * 512);
        device = storage::MemoryDevice::make(std::move(disk));
    }
    FileData runs() const {
        FileData data;
        appendExtent(data.extents, {100, half, false});
        appendExtent(data.extents, {20, sectors - half, false});
        return data;
    }
};

TEST(FileDataCheck, RunsAreReadInFileOrder) {
    Disk disk;
    PlainVolume volume{VolumeReader{disk.device}};
    EXPECT_EQ(checkFileData(volume, disk.runs(), disk.photo.size(), "IMG_0001.JPG"), FileCheck::Intact);
    // The same sectors in disk order are no photo.
    FileData diskOrder;
    appendExtent(diskOrder.extents, {20, disk.sectors - disk.half, false});
    appendExtent(diskOrder.extents, {100, disk.half, false});
    EXPECT_EQ(checkFileData(volume, diskOrder, disk.photo.size(), "IMG_0001.JPG"), FileCheck::Damaged);
    // And a type without a check is not read at all.
    EXPECT_EQ(checkFileData(volume, diskOrder, disk.photo.size(), "IMG_0001.RAW"), FileCheck::Unchecked);
}

TEST(FileDataCheck, WhatASaveCannotWriteWholeIsDamaged) {
    Disk disk;
    const std::uint64_t size = disk.photo.size();
    const struct {
        const char* what;
        FileData data;
        std::uint64_t size;
    } cases[] = {
        // The run list covers less than the size: the file comes out short.
        {"runs that end early",
         [&] {
             FileData d = disk.runs();
             d.extents.pop_back();
             return d;
         }(),
         size},
        // A sparse run reads as zeros, where the photo's codes were.
        {"a sparse run in the picture",
         [&] {
             FileData d;
             appendExtent(d.extents, {100, disk.half, false});
             appendExtent(d.extents, {0, 1, true});
             appendExtent(d.extents, {21, disk.sectors - disk.half - 1, false});
             return d;
         }(),
         size},
    };
    PlainVolume volume{VolumeReader{disk.device}};
    for (const auto& c : cases) EXPECT_EQ(checkFileData(volume, c.data, c.size, "a.jpg"), FileCheck::Damaged) << c.what;

    // A bad sector inside the file.
    disk.device->markUnreadable(22, 1);
    EXPECT_EQ(checkFileData(volume, disk.runs(), size, "a.jpg"), FileCheck::Damaged);
}

TEST(FileDataCheck, SparseRunsReadAsZerosAndResidentBytesAreTheFile) {
    // A PDF with a sparse run of zeros where its trailing blank lines were:
    // padding, no damage.
    const Bytes pdf = sample("sample.pdf");
    Bytes disk(64 * 512, 0x44);
    std::copy(pdf.begin(), pdf.end(), disk.begin() + 8 * 512);
    const std::uint64_t pdfSectors = (pdf.size() + 511) / 512;
    // The PDF's last sector holds zeros after its end.
    std::fill(disk.begin() + 8 * 512 + static_cast<std::ptrdiff_t>(pdf.size()),
              disk.begin() + static_cast<std::ptrdiff_t>((8 + pdfSectors) * 512), 0);
    PlainVolume volume{VolumeReader{storage::MemoryDevice::make(disk)}};
    FileData data;
    appendExtent(data.extents, {8, pdfSectors, false});
    appendExtent(data.extents, {0, 2, true});
    EXPECT_EQ(checkFileData(volume, data, (pdfSectors + 2) * 512, "doc.pdf"), FileCheck::Intact);

    FileData resident;
    resident.resident = true;
    resident.residentBytes = sample("sample.png");
    EXPECT_EQ(checkFileData(volume, resident, resident.residentBytes.size(), "icon.png"), FileCheck::Intact);
    resident.residentBytes.resize(resident.residentBytes.size() / 2);
    EXPECT_EQ(checkFileData(volume, resident, resident.residentBytes.size() * 2, "icon.png"), FileCheck::Damaged);
}

TEST(FileDataCheck, AnEntryIsCheckedAsTheVolumeGivesItsData) {
    Disk disk;
    PlainVolume volume{VolumeReader{disk.device}};
    results::FileEntry entry;
    entry.name = "IMG_0001.JPG";
    entry.size = disk.photo.size();
    volume.data = disk.runs();
    EXPECT_EQ(checkEntryData(volume, entry), FileCheck::Intact);
    // No data at all for a checked type: nothing of it can come back.
    volume.data.reset();
    EXPECT_EQ(checkEntryData(volume, entry), FileCheck::Damaged);
    entry.folder = true;
    EXPECT_EQ(checkEntryData(volume, entry), FileCheck::Unchecked);

    // Runs past the volume's end are cut there, as a save cuts them.
    VolumeSetup setup;
    setup.endSector = 100 + disk.half;  // the volume ends right after the first piece: nothing is cut
    PlainVolume small{VolumeReader{disk.device}, setup};
    small.data = disk.runs();
    entry.folder = false;
    EXPECT_EQ(checkEntryData(small, entry), FileCheck::Intact);
    setup.endSector = 100 + disk.half - 1;  // the first piece loses a sector, the second goes with it
    PlainVolume smaller{VolumeReader{disk.device}, setup};
    smaller.data = disk.runs();
    EXPECT_EQ(checkEntryData(smaller, entry), FileCheck::Damaged);
}

}  // namespace
}  // namespace salvage::fs
