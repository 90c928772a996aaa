// One unreadable sector under the carving pass: in empty space it costs
// nothing; inside a file whose format ends it, or inside one cut at the
// next header, that file is still carved, with zeros for the sector, and
// is reported damaged; the sector is recorded as unreadable.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "platform/device_registry.h"
#include "search/signature/carve_pass.h"
#include "search/signature/definitions/photo_definitions.h"
#include "storage/memory_device.h"
#include "storage/sector_reader.h"
#include "support/carve_sample_image.h"
#include "support/test_support.h"

namespace salvage::search::signature {
namespace {

// Runs the whole carving pass over an in-memory device with one sector marked to fail, and
// compares the files it writes with slices of the image built here. Both tests load the
// definitions, hand the device to the reader through setSharedDevice, collect the files in the
// carved hook, and afterwards ask the same device which ranges were recorded as unreadable. The
// first test covers a small range where the media is not asked for and varies the place of the bad
// sector. The second keeps the sector fixed and varies the answer given by the mediaRemoved hook.
constexpr std::size_t kSector = 512;

// JPEG (its format ends it) and a made-up type without an end rule.
const char* kDefinitions =
    "Extension : .jpg\nMaximum Size : 10000000\nHeader : FFD8FF\nHeader Offset : 1\nFooter :\nDescription : JPG\n"
    "Extension : .bb\nMaximum Size : 10000000\nHeader : 42423A42\nHeader Offset : 1\nFooter :\nDescription : BB\n";

// What the carved hook keeps of one file, its content included, so that it can be compared once
// the pass has ended.
struct Carved {
    std::uint64_t size = 0;
    CarveEnd end = CarveEnd::RangeEnd;
    formats::FileCheck check = formats::FileCheck::Unchecked;
    std::vector<std::uint8_t> bytes;
};

struct BadSectorCase {
    const char* where;
    // Nothing here means that every sector reads well, the baseline for the other cases.
    std::optional<std::uint64_t> bad;
    std::optional<std::uint64_t> damagedFile;  // the start sector of the file holding it
};

// The filler is 0x20, not zero, so a sector replaced by zeros differs from the image even in the
// filler that makes up most of the BB file.
TEST(CarveBadSector, OneUnreadableSectorCostsOnlyTheFileHoldingItAndIsRecorded) {
    // Photos at 8 (31 sectors), 520 and 900; a BB file from 700 cut at 900.
    std::vector<std::uint8_t> image(1200 * kSector, 0x20);
    const std::map<std::uint64_t, std::string> samples = {
        {8, "plasma.jpg"}, {520, "restart.jpg"}, {900, "progressive.jpg"}};
    for (const auto& [sector, name] : samples) {
        const auto bytes = test::readFile((test::carveSamplesFolder() / name).string());
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(sector * kSector));
    }
    // The BB header alone is written; the rest of that file is filler up to the photo at 900,
    // whose header ends it.
    const std::string bb = "BB:B";
    std::copy(bb.begin(), bb.end(), image.begin() + 700 * kSector);

    SignatureDefinitions d;
    std::istringstream in(kDefinitions);
    // A refused definition would leave its files out and look like a carving failure further down,
    // so the test ends here instead.
    ASSERT_TRUE(loadPhotoDefinitions(in, "test.dll", PhotoPass::General, d).refusals.empty());

    // clang-format off
    const std::vector<BadSectorCase> cases = {
        {"none", std::nullopt, std::nullopt},
        {"empty space inside a sweep block", 300, std::nullopt},
        {"the middle of a photo its format ends", 20, 8},
        {"a file cut at the next header", 750, 700},
    };
    // clang-format on
    for (const BadSectorCase& c : cases) {
        SCOPED_TRACE(c.where);
        test::TempDir dir;
        test::writeFile(dir.file("raw.img"), image);
        platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
        ASSERT_EQ(registry.attachImage(dir.file("raw.img")), 0);
        storage::SectorReader reader{registry};
        // The device takes the path of the drive just attached and of its image file, but reads
        // from memory, where a single sector can be made to fail.
        auto device = storage::MemoryDevice::make(image, storage::physicalDrivePath(0), 512, dir.file("raw.img"));
        if (c.bad) device->markUnreadable(*c.bad, 1);
        reader.setSharedDevice(device);

        CarveRequest r;
        r.devicePath = storage::physicalDrivePath(0);
        r.endSector = 1200;
        r.outputRoot = dir.path() / "out";
        r.family = CarveFamily::Photo;
        r.trim = true;
        // Keyed by start sector, so the comparison doesn't depend on the order in which files are
        // closed.
        std::map<std::uint64_t, Carved> files;
        CarveHooks hooks;
        hooks.carved = [&](const CarvedFile& f) {
            files[f.startSector] = {f.size, f.end, f.check, test::readFile(f.path)};
        };
        hooks.mediaRemoved = [] { return MediaAction::Retry; };
        TypeList types;
        CarveCounters counters;
        ScanProgress progress;
        const CarvePassResult result = carvePass(reader, r, d.photoGeneral, types, counters, progress, hooks);
        EXPECT_FALSE(result.destinationFailed);
        EXPECT_FALSE(result.stopped);

        // A photo must end at its sample's exact byte length, not at a sector boundary, because
        // trimming is on.
        std::map<std::uint64_t, std::uint64_t> sizes;
        for (const auto& [sector, name] : samples)
            sizes[sector] = test::readFile((test::carveSamplesFolder() / name).string()).size();
        // 900 - 700 = 200 sectors, or 102400 bytes, far below the type's maximum of 10000000, so
        // the next header is what ends the file.
        sizes[700] = 200 * kSector;
        ASSERT_EQ(files.size(), sizes.size());
        for (const auto& [sector, size] : sizes) {
            SCOPED_TRACE("the file at sector " + std::to_string(sector));
            ASSERT_TRUE(files.contains(sector));
            const Carved& f = files[sector];
            EXPECT_EQ(f.size, size);
            EXPECT_EQ(f.end, sector == 700 ? CarveEnd::NextHeader : CarveEnd::Format);
            std::vector<std::uint8_t> want(image.begin() + static_cast<std::ptrdiff_t>(sector * kSector),
                                           image.begin() + static_cast<std::ptrdiff_t>(sector * kSector + size));
            // An empty damagedFile equals no sector, so this branch runs only in cases that also
            // set bad, and reading *c.bad is valid.
            if (c.damagedFile == sector) {
                // Offset of the bad sector within its file: for sector 20 in the photo at 8, 12 *
                // 512 = 6144; for 750 in the file at 700, 50 * 512 = 25600.
                const auto at = static_cast<std::ptrdiff_t>((*c.bad - sector) * kSector);
                std::fill(want.begin() + at, want.begin() + at + static_cast<std::ptrdiff_t>(kSector), 0);
                EXPECT_EQ(f.check, formats::FileCheck::Damaged);
            } else {
                // The BB type has no format to check against, so its undamaged file stays
                // Unchecked.
                EXPECT_EQ(f.check, sector == 700 ? formats::FileCheck::Unchecked : formats::FileCheck::Intact);
            }
            EXPECT_EQ(f.bytes, want);
        }
        const std::vector<storage::UnreadableRange> recorded =
            c.bad ? std::vector<storage::UnreadableRange>{{*c.bad, 1}} : std::vector<storage::UnreadableRange>{};
        EXPECT_EQ(device->unreadable().ranges(), recorded);
        EXPECT_EQ(result.unreadableSectors, c.bad ? 1u : 0u);
        reader.closeDevice();
    }
}

// A block that fails far from the range's end asks for the media first:
// Cancel stops the pass before the block is read again; Retry opens the
// device again and reads the block once more, whole when the media is back,
// else sector by sector, as above.
TEST(CarveBadSector, AFailedBlockAsksForTheMediaAndReadsItOnceMoreFromTheDeviceOpenedAgain) {
    // Just past the stretch before the end where failures are passed over
    // without asking.
    constexpr std::uint64_t kSectors = 262144 + 1024;
    std::vector<std::uint8_t> image(kSectors * kSector, 0x20);
    const auto photo = test::readFile((test::carveSamplesFolder() / "plasma.jpg").string());
    std::copy(photo.begin(), photo.end(), image.begin() + 8 * kSector);
    SignatureDefinitions d;
    std::istringstream in(kDefinitions);
    ASSERT_TRUE(loadPhotoDefinitions(in, "test.dll", PhotoPass::General, d).refusals.empty());
    const std::string devicePath = storage::physicalDrivePath(0);

    enum class Answer { Cancel, RetryStillBad, RetryMediaBack };
    struct MediaCase {
        const char* name;
        Answer answer;
        bool stopped;
        // The check expected for the photo.
        std::optional<formats::FileCheck> photoCheck;  // nothing: no file carved
        // Ranges expected on the first device, even when the hook has put another in its place.
        std::vector<storage::UnreadableRange> recorded;
    };
    // clang-format off
    const std::vector<MediaCase> cases = {
        {"cancel", Answer::Cancel, true, std::nullopt, {}},
        {"retry, still unreadable", Answer::RetryStillBad, false, formats::FileCheck::Damaged, {{20, 1}}},
        {"retry, the media back", Answer::RetryMediaBack, false, formats::FileCheck::Intact, {}},
    };
    // clang-format on
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
        storage::SectorReader reader{registry};
        auto device = storage::MemoryDevice::make(image, devicePath);
        // Marking only makes reads fail. The cancel case expects no recorded range, so a failed
        // block by itself must not record one.
        device->markUnreadable(20, 1);
        reader.setSharedDevice(device);

        // Trim is left at its default, and the exact photo size expected below depends on it,
        // since filler follows the photo.
        CarveRequest r;
        r.devicePath = devicePath;
        r.endSector = kSectors;
        r.outputRoot = dir.path() / "out";
        std::vector<CarvedFile> files;
        CarveHooks hooks;
        hooks.carved = [&](const CarvedFile& f) { files.push_back(f); };
        int asked = 0;
        hooks.mediaRemoved = [&] {
            ++asked;
            if (c.answer == Answer::Cancel) return MediaAction::Cancel;
            // The replacement has the same content and path but no bad sector. The pass must read
            // from it after this hook returns, or the photo would come out damaged.
            if (c.answer == Answer::RetryMediaBack)
                reader.setSharedDevice(storage::MemoryDevice::make(image, devicePath));
            return MediaAction::Retry;
        };
        TypeList types;
        CarveCounters counters;
        ScanProgress progress;
        const CarvePassResult result = carvePass(reader, r, d.photoGeneral, types, counters, progress, hooks);
        // One question per failed block: with the sector still bad, the second failure must go on
        // sector by sector without asking again.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(result.stopped, c.stopped);
        if (c.photoCheck) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].startSector, 8u);
            EXPECT_EQ(files[0].size, photo.size());
            EXPECT_EQ(files[0].check, *c.photoCheck);
        } else {
            EXPECT_TRUE(files.empty());
        }
        // Only the retry on the same device gets as far as single sectors, so it alone records
        // {20, 1}.
        EXPECT_EQ(device->unreadable().ranges(), c.recorded);
        reader.closeDevice();
    }
}

}  // namespace
}  // namespace salvage::search::signature
