#pragma once
// Attaches a fixture image as a disk and names its first volume as the scan
// of a Basic Search would: the selection the screen would make.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/app_context.h"
#include "search/basic/basic_search.h"
#include "storage/sector_reader.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui::test {

// The selection of the image's first volume; the disk number is -1 (with a
// test failure) when the image cannot be attached.
// `path` is an image file of the manifest's disk, which may be cut short
// (`diskBytes`: its size).
inline search::BasicSelection attachVolumeImage(app::AppContext& context, const salvage::test::Manifest& manifest,
                                                const std::string& path, std::uint64_t diskBytes,
                                                const std::string& fileSystem) {
    search::BasicSelection selection;
    Error error;
    const int disk = context.registry->attachImage(path, &error);
    EXPECT_GE(disk, 0) << error;
    if (disk < 0) return selection;
    context.currentMode = SearchMode::Basic;
    const auto& volume = manifest.volumes.at(0);
    selection.fileSystem = fileSystemKind(fileSystem);
    selection.diskNumber = static_cast<std::uint16_t>(disk);
    selection.partitionStart = volume.startSector;
    selection.partitionEnd = volume.startSector + volume.sectorCount;
    selection.diskSectors = diskBytes / 512;
    selection.devicePath = storage::physicalDrivePath(disk);
    return selection;
}

inline search::BasicSelection attachFixtureVolume(app::AppContext& context, const salvage::test::Manifest& manifest,
                                                  const std::string& image, const std::string& fileSystem) {
    return attachVolumeImage(context, manifest, salvage::test::fixturePath(image), manifest.sizeBytes, fileSystem);
}

}  // namespace salvage::gui::test
