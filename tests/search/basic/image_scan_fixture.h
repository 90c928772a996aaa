#pragma once
// A Basic Search of one fixture image's first volume, for the tests that
// check what it finds against the image's manifest.

#include <gtest/gtest.h>

#include <string>

#include "search/basic/basic_search.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::search {

struct ImageCase {
    const char* image;       // fixture name without ".img"
    const char* fileSystem;  // as the selection names it
};

inline auto realImageCases() {
    return ::testing::Values(ImageCase{"fat32", "FAT32"}, ImageCase{"fat16", "FAT16"}, ImageCase{"exfat", "exFAT"},
                             ImageCase{"ntfs", "NTFS"});
}

inline std::string imageCaseName(const ::testing::TestParamInfo<ImageCase>& info) { return info.param.image; }

class ImageScanFixture : public ::testing::TestWithParam<ImageCase> {
protected:
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    BasicSearchState state;
    test::Manifest manifest = test::loadManifest(GetParam().image);
    const test::ManifestVolume& volume = manifest.volumes.at(0);

    // Attaches the image and prepares the scan of its first volume.
    void SetUp() override {
        Error error;
        const int disk = registry.attachImage(test::fixturePath(std::string(GetParam().image) + ".img"), &error);
        ASSERT_GE(disk, 0) << error;
        BasicSelection sel;
        sel.fileSystem = fileSystemKind(GetParam().fileSystem);
        sel.diskNumber = static_cast<std::uint16_t>(disk);
        sel.partitionStart = volume.startSector;
        sel.partitionEnd = volume.startSector + volume.sectorCount;
        sel.diskSectors = manifest.sizeBytes / 512;
        sel.devicePath = storage::physicalDrivePath(disk);
        startBasicScan(state, sel);
    }
    void TearDown() override { reader.closeDevice(); }
};

}  // namespace salvage::search
