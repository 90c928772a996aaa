// What a carving pass reads: every sector of the range once (the rule that
// ends a file, the writer and the search share the bytes read), the holes of
// an image file not at all when no file is pending, and a file pending
// across a hole given the hole's zeros as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "platform/device_registry.h"
#include "search/signature/carve_pass.h"
#include "search/signature/definitions/photo_definitions.h"
#include "storage/device.h"
#include "storage/sector_reader.h"
#include "storage/sweep.h"
#include "support/carve_sample_image.h"
#include "support/counting_device.h"
#include "support/test_support.h"

namespace salvage::search::signature {
namespace {

constexpr std::size_t kSector = 512;

using test::CountingDevice;

const char* kDefinitions =
    "Extension : .jpg\nMaximum Size : 10000000\nHeader : FFD8FF\nHeader Offset : 1\nFooter :\nDescription : JPG\n"
    "Extension : .bb\nMaximum Size : 10000000\nHeader : 42423A42\nHeader Offset : 1\nFooter :\nDescription : BB\n";

// A photo padded with comment segments to `segments` × 64 KiB more: longer
// than a block of the sweep.
std::vector<std::uint8_t> longPhoto(std::size_t segments) {
    const auto photo = test::readFile((test::carveSamplesFolder() / "plasma.jpg").string());
    std::vector<std::uint8_t> out(photo.begin(), photo.begin() + 2);
    for (std::size_t i = 0; i < segments; ++i) {
        out.insert(out.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        out.insert(out.end(), 0xFFFF - 2, 0x20);
    }
    out.insert(out.end(), photo.begin() + 2, photo.end());
    return out;
}

struct ReadCase {
    const char* name;
    std::map<std::uint64_t, std::vector<std::uint8_t>> placed;  // by sector
    std::vector<storage::SectorRange> holes;
};

TEST(CarveReads, EverySectorIsReadOnceAndHolesOnlyForAPendingFile) {
    const auto sample = [](const char* name) { return test::readFile((test::carveSamplesFolder() / name).string()); };
    const std::vector<std::uint8_t> bb = {'B', 'B', ':', 'B'};
    constexpr std::uint64_t kSectors = 8192;
    // clang-format off
    const std::vector<ReadCase> cases = {
        {"photos across the sweep's blocks, one after another, a long one and a file cut at a header",
         {{0, sample("plasma.jpg")}, {500, sample("restart.jpg")}, {510, longPhoto(12)},
          {2077, sample("progressive.jpg")}, {2079, sample("plasma.jpg")}, {3000, bb},
          {5119, sample("baseline.jpg")}, {7000, longPhoto(3)}},
         {}},
        {"holes between the files are not read",
         {{0, sample("plasma.jpg")}, {2000, longPhoto(2)}, {6000, sample("restart.jpg")}},
         {{512, 1536}, {3072, 5632}}},
        {"a file pending across a hole takes its zeros",
         {{100, bb}, {4000, sample("plasma.jpg")}},
         {{1024, 3072}}},
    };
    // clang-format on
    SignatureDefinitions d;
    std::istringstream in(kDefinitions);
    ASSERT_TRUE(loadPhotoDefinitions(in, "test.dll", PhotoPass::General, d).refusals.empty());

    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> image(kSectors * kSector, 0x20);
        for (const storage::SectorRange& h : c.holes)
            std::fill(image.begin() + static_cast<std::ptrdiff_t>(h.first * kSector),
                      image.begin() + static_cast<std::ptrdiff_t>(h.end * kSector), 0);
        for (const auto& [sector, bytes] : c.placed)
            std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(sector * kSector));
        test::TempDir dir;
        test::writeFile(dir.file("raw.img"), image);
        platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
        ASSERT_EQ(registry.attachImage(dir.file("raw.img")), 0);
        storage::SectorReader reader{registry};
        auto device = std::make_shared<CountingDevice>(image, storage::physicalDrivePath(0), dir.file("raw.img"), c.holes);
        reader.setSharedDevice(device);

        CarveRequest r;
        r.devicePath = storage::physicalDrivePath(0);
        r.endSector = kSectors;
        r.outputRoot = dir.path() / "out";
        r.family = CarveFamily::Photo;
        r.trim = true;
        std::map<std::uint64_t, CarvedFile> files;
        CarveHooks hooks;
        hooks.carved = [&](const CarvedFile& f) { files[f.startSector] = f; };
        TypeList types;
        CarveCounters counters;
        ScanProgress progress;
        const CarvePassResult result = carvePass(reader, r, d.photoGeneral, types, counters, progress, hooks);
        EXPECT_FALSE(result.destinationFailed);

        // Each file as it lies in the image: a photo to its end, the BB file
        // to the next header (zeros of a hole included).
        ASSERT_EQ(files.size(), c.placed.size());
        for (auto it = c.placed.begin(); it != c.placed.end(); ++it) {
            SCOPED_TRACE("the file at sector " + std::to_string(it->first));
            ASSERT_TRUE(files.contains(it->first));
            const CarvedFile& f = files[it->first];
            const bool cut = it->second == bb;
            const std::uint64_t size = cut ? (std::next(it)->first - it->first) * kSector : it->second.size();
            EXPECT_EQ(f.size, size);
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(it->first * kSector);
            EXPECT_EQ(test::readFile(f.path), std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(size)));
        }
        // Read once; the holes not at all (a file pending takes zeros).
        for (std::uint64_t s = 0; s < kSectors; ++s) {
            const bool inHole = std::any_of(c.holes.begin(), c.holes.end(),
                                            [&](const storage::SectorRange& h) { return s >= h.first && s < h.end; });
            if (device->reads[s] != (inHole ? 0u : 1u)) {
                ADD_FAILURE() << "sector " << s << " read " << device->reads[s] << " times";
                break;
            }
        }
    }
}

}  // namespace
}  // namespace salvage::search::signature
