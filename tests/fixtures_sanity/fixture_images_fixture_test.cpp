// The unpacked fixture images must match the manifests committed next to
// them: the right size, every volume inside the image and starting with the
// boot sector of the file system the manifest names, and the partition-table
// signature the manifest claims. A stale or mis-built image fails here rather
// than deep inside a reader's test.

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using salvage::test::fixturePath;

constexpr std::uint64_t kSector = 512;

std::vector<fs::path> manifestPaths() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(SALVAGE_SOURCE_DIR) / "tests" / "fixtures")) {
        if (entry.path().string().ends_with(".manifest.json")) paths.push_back(entry.path());
    }
    return paths;
}

std::vector<std::uint8_t> readSector(const std::string& image, std::uint64_t sector) {
    std::vector<std::uint8_t> bytes(kSector);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(sector * kSector));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kSector));
    if (in.gcount() != static_cast<std::streamsize>(kSector)) bytes.clear();
    return bytes;
}

bool textAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& text) {
    return bytes.size() >= offset + text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool hasBootSignature(const std::vector<std::uint8_t>& sector) {
    return sector.size() == kSector && sector[510] == 0x55 && sector[511] == 0xAA;
}

// Where each file system's boot sector names itself.
bool namesFileSystem(const std::vector<std::uint8_t>& boot, const std::string& fileSystem) {
    if (fileSystem == "FAT32") return textAt(boot, 82, "FAT32");
    if (fileSystem == "FAT16") return textAt(boot, 54, "FAT16");
    if (fileSystem == "NTFS") return textAt(boot, 3, "NTFS    ");
    if (fileSystem == "exFAT") return textAt(boot, 3, "EXFAT   ");
    return false;
}

TEST(FixtureImages, ManifestsExist) {
    // fat32, fat16, ntfs, exfat and the four partition-table images.
    EXPECT_GE(manifestPaths().size(), 8u);
}

TEST(FixtureImages, ImagesMatchTheirManifests) {
    for (const auto& manifestPath : manifestPaths()) {
        SCOPED_TRACE(manifestPath.filename().string());
        std::ifstream in(manifestPath);
        const auto manifest = nlohmann::json::parse(in);
        const std::string image = fixturePath(manifest.at("image").get<std::string>());

        ASSERT_TRUE(fs::exists(image)) << image << " was not unpacked";
        const std::uint64_t size = fs::file_size(image);
        EXPECT_EQ(size, manifest.at("sizeBytes").get<std::uint64_t>());
        const std::uint64_t totalSectors = size / kSector;

        const auto table = manifest.at("partitionTable").get<std::string>();
        if (table == "mbr" || table == "gpt") {
            EXPECT_TRUE(hasBootSignature(readSector(image, 0))) << "no MBR signature";
        }
        if (table == "gpt") {
            // LBA 1: byte 512, or byte 4096 on a disk of 4096-byte sectors.
            const std::uint64_t lba1 = manifest.value("sectorSize", kSector) / kSector;
            EXPECT_TRUE(textAt(readSector(image, lba1), 0, "EFI PART")) << "no GPT header at LBA 1";
        }

        ASSERT_FALSE(manifest.at("volumes").empty());
        for (const auto& volume : manifest.at("volumes")) {
            const auto start = volume.at("startSector").get<std::uint64_t>();
            const auto count = volume.at("sectorCount").get<std::uint64_t>();
            const auto fileSystem = volume.at("fileSystem").get<std::string>();
            SCOPED_TRACE(fileSystem + " volume at sector " + std::to_string(start));
            EXPECT_LE(start + count, totalSectors);
            // A volume damaged on purpose lists the sectors it lost; its
            // boot sector may be among them.
            bool bootZeroed = false;
            for (const auto& range : volume.value("zeroedSectors", nlohmann::json::array()))
                if (range.at(0).get<std::uint64_t>() <= start &&
                    start < range.at(0).get<std::uint64_t>() + range.at(1).get<std::uint64_t>())
                    bootZeroed = true;
            const auto boot = readSector(image, start);
            if (!bootZeroed) {
                EXPECT_TRUE(hasBootSignature(boot));
                EXPECT_TRUE(namesFileSystem(boot, fileSystem));
            }

            for (const auto& entry : volume.value("entries", nlohmann::json::array())) {
                const auto& sha = entry.at("sha256");
                EXPECT_TRUE(entry.at("type") == "folder" || sha.get<std::string>().size() == 64)
                    << entry.at("path");
            }
        }
    }
}

}  // namespace
