// How well the files of a directory sector without "." and ".." fit one
// file system's geometry: the first sector of each file, read where that
// geometry puts its first cluster, begins as its type does (a JPEG's SOI and
// first segment) or not, or is all zeros.

#include "search/deep/orphan_assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/carve_samples.h"
#include "storage/memory_device.h"

namespace salvage::search::deep {
namespace {

constexpr std::size_t kSector = 512;
constexpr std::uint64_t kDiskSectors = 96;

// Geometry A: cluster K at sector 16 + K; geometry B: at 8 + 4 × K.
constexpr ClusterGeometry kA{16, 1};
constexpr ClusterGeometry kB{8, 4};

struct Entry {
    const char* name;  // the 11 bytes of the 8.3 name, "IMG_0001JPG"
    std::uint8_t attr = 0x20;
    std::uint32_t cluster = 0;
    std::uint32_t size = 0;
    bool deleted = false;
};

std::vector<std::uint8_t> directorySector(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> s(kSector, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = s.data() + i * 32;
        const Entry& x = entries[i];
        std::memcpy(e, x.name, 11);
        if (x.deleted) e[0] = 0xE5;
        e[11] = x.attr;
        e[20] = static_cast<std::uint8_t>(x.cluster >> 16);
        e[21] = static_cast<std::uint8_t>(x.cluster >> 24);
        e[26] = static_cast<std::uint8_t>(x.cluster);
        e[27] = static_cast<std::uint8_t>(x.cluster >> 8);
        for (int b = 0; b < 4; ++b) e[28 + b] = static_cast<std::uint8_t>(x.size >> (8 * b));
    }
    return s;
}

// A disk whose sectors 26 and 28 begin as camera JPEGs with an Exif
// segment (clusters 10 and 12 under A), 30 as a PDF (cluster 14), 32 holds text (cluster 16), 34 zeros
// (cluster 18), 36 cannot be read (cluster 20). Under B every one of those
// clusters is zeros.
fs::VolumeReader cardDevice() {
    std::vector<std::uint8_t> disk(kDiskSectors * kSector, 0);
    const auto jpeg = formats::testing::loadSample("exif_thumbnail.jpg");
    EXPECT_GE(jpeg.size(), kSector);
    for (std::uint64_t s : {26u, 28u}) std::copy_n(jpeg.begin(), kSector, disk.begin() + s * kSector);
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    std::copy(pdf.begin(), pdf.end(), disk.begin() + 30 * kSector);
    const std::string text = "Milk, eggs, flour, two lemons and a bag of apples.\n";
    std::copy(text.begin(), text.end(), disk.begin() + 32 * kSector);
    auto device = storage::MemoryDevice::make(std::move(disk));
    device->markUnreadable(36, 1);
    return fs::VolumeReader(device);
}

TEST(OrphanFitScore, WeighsEachFileByHowItsFirstSectorBegins) {
    const Entry photo1{"IMG_0001JPG", 0x20, 10, 9000};
    const Entry photo2{"IMG_0002JPG", 0x20, 12, 14000, true};
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        ClusterGeometry geometry;
        unsigned maxFiles;
        int score;
    } cases[] = {
        {"photos, one deleted, begin as JPEGs under their own geometry", {photo1, photo2}, kA, 4, 2},
        {"the same photos read as zeros under another geometry", {photo1, photo2}, kB, 4, -2},
        {"a photo whose first sector begins as a PDF", {{"IMG_0003JPG", 0x20, 14, 7000}}, kA, 4, -1},
        {"a photo and a clip in zeros, a PDF in a JPEG's place",
         {photo1, {"MVI_0003MOV", 0x20, 18, 90000}, {"IMG_0004JPG", 0x20, 14, 7000}},
         kA,
         4,
         -1},
        {"types without a rule: text does not count, zeros count against",
         {{"NOTES   TXT", 0x20, 16, 51}, {"DATA    BIN", 0x20, 18, 4000}},
         kA,
         4,
         -1},
        {"types without a rule, both in zeros",
         {{"NOTES   TXT", 0x20, 16, 51}, {"DATA    BIN", 0x20, 18, 4000}},
         kB,
         4,
         -2},
        {"a label, a folder and a long-name slot are no files",
         {{"EOS_DIGITAL", 0x08}, {"100CANON   ", 0x10, 10}, {"Bi\0m\0g\0_\0\0\0", 0x0F, 0, 0xFFFFFFFF}},
         kA,
         4,
         0},
        {"no entries at all", {}, kA, 4, 0},
        {"files without data: empty, or no first cluster",
         {{"EMPTY   JPG", 0x20, 10, 0}, {"LOST    JPG", 0x20, 0, 5000}, {"ONE     JPG", 0x20, 1, 5000}},
         kB,
         4,
         0},
        {"the end-of-directory mark ends the sector's files",
         {photo1, {"\0MG_0009JPG", 0x20, 14, 7000}, {"IMG_0010JPG", 0x20, 14, 7000}},
         kA,
         4,
         1},
        {"an unreadable first sector is not weighed", {{"IMG_0005JPG", 0x20, 20, 8000}, photo1}, kA, 4, 1},
        {"a first sector past the disk's end is no fit, whatever was read before",
         {photo1, {"IMG_0006JPG", 0x20, 200, 8000}},
         kA,
         4,
         0},
        {"at most four files weighed", {photo1, photo2, photo1, photo2, photo1, photo2}, kA, 4, 4},
        {"at most two when asked", {photo1, photo2, photo1, photo2}, kA, 2, 2},
        {"no geometry", {photo1, photo2}, ClusterGeometry{16, 0}, 4, 0},
    };
    const fs::VolumeReader device = cardDevice();
    for (const auto& c : cases) {
        const auto sector = directorySector(c.entries);
        EXPECT_EQ(orphanFitScore(device, sector, c.geometry, c.maxFiles), c.score) << c.what;
    }
}

}  // namespace
}  // namespace salvage::search::deep
