#include "storage/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/block_file.h"
#include "storage/disk_image_builder.h"
#include "storage/memory_device.h"
#include "support/test_support.h"

namespace salvage::storage {
namespace {

using Reason = SweepEnd::Reason;

// Every sector's bytes start with its own number, so a run can be checked
// against the place it claims to come from.
std::vector<std::uint8_t> numberedSectors(std::uint64_t sectors, std::size_t tail = 0) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors * 512 + tail));
    for (std::uint64_t s = 0; s < sectors; ++s) bytes[static_cast<std::size_t>(s * 512)] = static_cast<std::uint8_t>(s);
    return bytes;
}

// Writes down what the sweep hands over: "3+5" for five sectors from 3,
// "-10+1" for one missing sector at 10. `skips` maps the first sector of a
// run to the sector the visitor asks to go on at; `stopAfter` asks the sweep
// to stop once a run starting there was handed over.
class Recorder final : public SweepVisitor {
public:
    std::map<std::uint64_t, std::uint64_t> skips;
    std::optional<std::uint64_t> stopAfter;
    ScanProgress* progress = nullptr;
    std::vector<std::string> events;
    bool bytesMatch = true;

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        const std::uint64_t count = bytes.size() / 512;
        events.push_back(std::to_string(first) + "+" + std::to_string(count));
        for (std::uint64_t s = 0; s < count; ++s)
            if (bytes[static_cast<std::size_t>(s * 512)] != static_cast<std::uint8_t>(first + s)) bytesMatch = false;
        if (stopAfter == first && progress) progress->stopRequested = true;
        const auto skip = skips.find(first);
        return skip != skips.end() ? skip->second : first + count;
    }
    void missing(std::uint64_t first, std::uint64_t count) override {
        events.push_back("-" + std::to_string(first) + "+" + std::to_string(count));
    }
};

struct SweepCase {
    const char* name;
    std::uint64_t deviceSectors;
    std::uint32_t logicalSector;
    std::vector<UnreadableRange> bad;
    SectorRange range;
    std::map<std::uint64_t, std::uint64_t> skips;
    std::optional<std::uint64_t> stopAfter;
    std::vector<std::string> events;
    Reason reason;
    std::uint64_t endSector;
    std::vector<UnreadableRange> recorded;  // the device's unreadable ranges afterwards
};

TEST(Sweep, HandsBlocksRetriesFailedOnesBySectorAndHonoursSkipsStopAndTheEnd) {
    // clang-format off
    const std::vector<SweepCase> cases = {
        {"blocks end on multiples of the block size",
         32, 512, {}, {3, 20}, {}, {}, {"3+5", "8+8", "16+4"}, Reason::Range, 20, {}},
        {"a bad sector costs itself only, and only it is recorded",
         32, 512, {{10, 1}}, {3, 20}, {}, {}, {"3+5", "8+2", "-10+1", "11+5", "16+4"}, Reason::Range, 20,
         {{10, 1}}},
        {"bad sectors at both ends of a block and side by side",
         32, 512, {{8, 2}, {15, 1}}, {0, 24}, {}, {}, {"0+8", "-8+1", "-9+1", "10+5", "-15+1", "16+8"},
         Reason::Range, 24, {{8, 2}, {15, 1}}},
        {"a logical sector of 4096 bytes is lost whole",
         32, 4096, {{10, 1}}, {0, 24}, {}, {}, {"0+8", "-8+8", "16+8"}, Reason::Range, 24, {{8, 8}}},
        {"a skip into a later block starts the next read there",
         32, 512, {}, {3, 24}, {{3, 13}}, {}, {"3+5", "13+3", "16+8"}, Reason::Range, 24, {}},
        {"a skip from the run before a bad sector: it is recorded, not handed over",
         32, 512, {{10, 1}}, {8, 16}, {{8, 12}}, {}, {"8+2", "12+4"}, Reason::Range, 16, {{10, 1}}},
        {"a skip past the range ends the sweep",
         32, 512, {}, {0, 24}, {{0, 40}}, {}, {"0+8"}, Reason::Range, 40, {}},
        {"a stop is taken before the next block",
         32, 512, {}, {0, 32}, {}, 8, {"0+8", "8+8"}, Reason::Stopped, 16, {}},
        {"a stop is taken before the next sector of a block read again",
         32, 512, {{12, 1}}, {0, 32}, {}, 8, {"0+8", "8+4", "-12+1"}, Reason::Stopped, 13, {{12, 1}}},
        {"the end of the device ends the sweep",
         20, 512, {}, {0, 100}, {}, {}, {"0+8", "8+8", "16+4"}, Reason::DeviceEnd, 20, {}},
        {"the end of the device inside a block read again",
         20, 512, {{17, 1}}, {16, 24}, {}, {}, {"16+1", "-17+1", "18+2"}, Reason::DeviceEnd, 20, {{17, 1}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = MemoryDevice::make(numberedSectors(c.deviceSectors, 100), "memory", c.logicalSector);
        for (const auto& r : c.bad) device->markUnreadable(r.firstSector, r.count);
        ScanProgress progress;
        Recorder visitor;
        visitor.skips = c.skips;
        visitor.stopAfter = c.stopAfter;
        visitor.progress = &progress;
        const SweepEnd end = sweep(*device, c.range, 8, visitor, &progress);
        EXPECT_EQ(visitor.events, c.events);
        EXPECT_TRUE(visitor.bytesMatch);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(end.sector, c.endSector);
        EXPECT_EQ(progress.currentSector.load(), std::min(c.endSector, c.range.end));
        EXPECT_EQ(device->unreadable().ranges(), c.recorded);
    }
}

// The visitor may change the bytes it is given (NTFS applies fixups in
// place); the next block is read afresh over them.
TEST(Sweep, TheBufferIsReadAfreshForEachBlock) {
    auto device = MemoryDevice::make(numberedSectors(16));
    struct Scribbler final : SweepVisitor {
        std::vector<std::uint8_t> firsts;
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            firsts.push_back(bytes[0]);
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xEE});
            return first + bytes.size() / 512;
        }
    } visitor;
    sweep(*device, {0, 16}, 8, visitor);
    EXPECT_EQ(visitor.firsts, (std::vector<std::uint8_t>{0, 8}));
}

// Before a failed block is read again sector by sector, the visitor may
// offer another device (the media opened again) for one more read of it.
TEST(Sweep, AFailedBlockIsReadOnceMoreFromTheDeviceTheVisitorOffers) {
    struct OfferCase {
        const char* name;
        bool offer;       // a second device is offered
        bool offeredBad;  // ... and sector 10 fails on it too
        bool stopInHook;  // the hook asks for a stop instead
        std::vector<std::string> events;
        Reason reason;
        std::vector<UnreadableRange> recordedFirst;    // on the first device
        std::vector<UnreadableRange> recordedOffered;  // on the one offered
        std::vector<std::uint64_t> asked;              // blocks the hook was called for
    };
    // Sectors 10 and 20 fail on the first device.
    // clang-format off
    const std::vector<OfferCase> cases = {
        {"no offer: sector by sector on the same device",
         false, false, false, {"0+8", "8+2", "-10+1", "11+5", "16+4", "-20+1", "21+3"}, Reason::Range,
         {{10, 1}, {20, 1}}, {}, {8, 16}},
        {"the offered device reads the block whole, and the sweep goes on with it",
         true, false, false, {"0+8", "8+8", "16+8"}, Reason::Range, {}, {}, {8}},
        {"the offered device fails too: its sectors are read again on it and recorded there",
         true, true, false, {"0+8", "8+2", "-10+1", "11+5", "16+8"}, Reason::Range, {}, {{10, 1}}, {8}},
        {"a stop asked for in the hook ends the sweep before the block is read again",
         false, false, true, {"0+8"}, Reason::Stopped, {}, {}, {8}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = MemoryDevice::make(numberedSectors(24));
        first->markUnreadable(10, 1);
        first->markUnreadable(20, 1);
        auto offered = MemoryDevice::make(numberedSectors(24));
        if (c.offeredBad) offered->markUnreadable(10, 1);
        struct Offering final : SweepVisitor {
            Recorder record;
            Device* offer = nullptr;
            ScanProgress* stop = nullptr;
            std::vector<std::uint64_t> asked;
            std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
                return record.sectors(first, bytes);
            }
            void missing(std::uint64_t first, std::uint64_t count) override { record.missing(first, count); }
            Device* blockFailed(std::uint64_t first, std::uint64_t count) override {
                EXPECT_EQ(count, 8u);
                asked.push_back(first);
                if (stop) stop->stopRequested = true;
                return offer;
            }
        } visitor;
        ScanProgress progress;
        if (c.offer) visitor.offer = offered.get();
        if (c.stopInHook) visitor.stop = &progress;
        const SweepEnd end = sweep(*first, {0, 24}, 8, visitor, &progress);
        EXPECT_EQ(visitor.record.events, c.events);
        EXPECT_TRUE(visitor.record.bytesMatch);
        EXPECT_EQ(visitor.asked, c.asked);
        EXPECT_EQ(end.reason, c.reason);
        EXPECT_EQ(first->unreadable().ranges(), c.recordedFirst);
        EXPECT_EQ(offered->unreadable().ranges(), c.recordedOffered);
    }
}

// One structure read whole (a cluster, a record) by the sweep's rule: the
// sectors that fail on their own are zero, named and recorded; the others
// keep their bytes.
TEST(ReadStructure, AFailedReadIsReadAgainBySectorAndOnlyTheBadSectorsAreLost) {
    struct StructureCase {
        const char* name;
        std::uint32_t logicalSector;
        std::vector<UnreadableRange> bad;
        std::uint64_t first;
        std::uint32_t count;
        std::vector<SectorRange> missing;
        bool failed;
        std::vector<UnreadableRange> recorded;
    };
    // clang-format off
    const std::vector<StructureCase> cases = {
        {"all read", 512, {}, 4, 8, {}, false, {}},
        {"one bad sector", 512, {{6, 1}}, 4, 8, {{6, 7}}, false, {{6, 1}}},
        {"bad sectors side by side join, one apart stays apart", 512, {{5, 2}, {9, 1}}, 4, 8,
         {{5, 7}, {9, 10}}, false, {{5, 2}, {9, 1}}},
        {"every sector bad", 512, {{0, 32}}, 4, 4, {{4, 8}}, true, {{4, 4}}},
        {"a logical sector of 4096 bytes is lost whole", 4096, {{10, 1}}, 4, 8, {{8, 12}}, false, {{8, 8}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = MemoryDevice::make(numberedSectors(32), "memory", c.logicalSector);
        for (const auto& r : c.bad) device->markUnreadable(r.firstSector, r.count);
        std::vector<std::uint8_t> buffer(std::size_t{c.count} * 512, 0xEE);
        const StructureRead got = readStructure(*device, c.first, c.count, buffer.data());
        ASSERT_EQ(got.missing.size(), c.missing.size());
        for (std::size_t i = 0; i < c.missing.size(); ++i) {
            EXPECT_EQ(got.missing[i].first, c.missing[i].first);
            EXPECT_EQ(got.missing[i].end, c.missing[i].end);
        }
        EXPECT_EQ(got.failed, c.failed);
        for (std::uint64_t s = c.first; s < c.first + c.count; ++s) {
            const std::uint8_t* sector = buffer.data() + (s - c.first) * 512;
            if (got.holds(s)) {
                EXPECT_EQ(sector[0], static_cast<std::uint8_t>(s)) << s;
            } else {
                EXPECT_TRUE(std::all_of(sector, sector + 512, [](std::uint8_t b) { return b == 0; })) << s;
            }
        }
        EXPECT_EQ(device->unreadable().ranges(), c.recorded);
    }
}

}  // namespace
}  // namespace salvage::storage

namespace salvage::storage {
namespace {

// A sparse image file: the sweep reads the blocks that hold data and steps
// over the holes between them, for a visitor that asks for it; a visitor
// that wants every sector still gets the holes, as zeros. A file system
// without SEEK_DATA has no holes to offer and the test is skipped.
TEST(Sweep, StepsOverTheHolesOfASparseImageForAVisitorThatAsks) {
    test::TempDir dir;
    const std::string image = dir.file("sparse.img");
    constexpr std::uint64_t kSectors = 16384;  // 8 MiB
    test::makeSparseImage(image, kSectors);
    const std::vector<std::uint8_t> data(8192, 0xA5);
    test::patchBytes(image, 2048 * 512, std::span(data.data(), 4096));  // 1 MiB in
    test::patchBytes(image, 12288 * 512, data);                           // 6 MiB in
    {
        const int fd = ::open(image.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const off_t first = ::lseek(fd, 0, SEEK_DATA);
        ::close(fd);
        if (first != 2048 * 512) GTEST_SKIP() << "the temporary folder's file system keeps no holes (SEEK_DATA)";
    }
    const DevicePtr device = Device::fromHandle(platform::BlockFile::open(image), "sparse");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->dataFrom(0).start, 2048u);
    EXPECT_GE(device->dataFrom(2100).start, 2100u);  // within or after the first data

    class Blocks final : public SweepVisitor {
    public:
        explicit Blocks(bool skip) : skip_(skip) {}
        bool skipsHoles() const override { return skip_; }
        std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
            runs.emplace_back(first, bytes.size() / 512);
            return first + bytes.size() / 512;
        }
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;

    private:
        bool skip_;
    };
    Blocks skipping(true);
    ScanProgress progress;
    const SweepEnd end = sweep(*device, {0, kSectors}, 256, skipping, &progress);
    EXPECT_EQ(end.reason, Reason::Range);
    EXPECT_EQ(skipping.runs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2048, 256}, {12288, 256}}));
    EXPECT_EQ(progress.currentSector.load(), kSectors);

    // A range that starts inside data and ends inside a hole.
    Blocks part(true);
    sweep(*device, {2050, 12000}, 256, part);
    EXPECT_EQ(part.runs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2050, 254}}));

    Blocks every(false);
    sweep(*device, {0, kSectors}, 256, every);
    EXPECT_EQ(every.runs.size(), kSectors / 256);
}

}  // namespace
}  // namespace salvage::storage
