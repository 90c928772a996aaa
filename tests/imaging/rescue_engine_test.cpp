#include "imaging/rescue_engine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "imaging/mapfile_format.h"
#include "imaging/sparse_image_writer.h"

namespace salvage::imaging {
namespace {

// A disk in memory with bad sectors: a read gives the bytes before the
// first bad sector it reaches and then fails, as a drive does through the
// kernel. A sector listed as flaky fails its first `n` reads only.
class FailingSource final : public RescueSource {
public:
    FailingSource(std::vector<std::uint8_t> bytes, std::uint32_t sector) : bytes_(std::move(bytes)), sector_(sector) {}

    void bad(std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t s = first; s < first + count; ++s) bad_.insert(s);
    }
    void flaky(std::uint64_t sector, int failures) { flaky_[sector] = failures; }

    SourceRead read(std::uint64_t pos, void* buffer, std::size_t length) override {
        ++reads;
        if (lostAfter >= 0 && reads > lostAfter) return {0, ENODEV};
        if (stopAfter >= 0 && reads >= stopAfter && progress) progress->stopRequested = true;
        for (std::uint64_t at = pos; at < pos + length; at += sector_) {
            const std::uint64_t s = at / sector_;
            bool fails = bad_.count(s) > 0;
            if (auto it = flaky_.find(s); it != flaky_.end() && it->second > 0) {
                --it->second;
                fails = true;
            }
            if (fails) return {static_cast<std::size_t>(at - pos), EIO};
            std::memcpy(static_cast<std::uint8_t*>(buffer) + (at - pos), bytes_.data() + at, sector_);
        }
        return {length, 0};
    }
    std::uint64_t size() const override { return bytes_.size(); }
    std::uint32_t sectorSize() const override { return sector_; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int reads = 0;
    int lostAfter = -1;
    int stopAfter = -1;
    RescueProgress* progress = nullptr;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t sector_;
    std::set<std::uint64_t> bad_;
    std::map<std::uint64_t, int> flaky_;
};

class MemorySink final : public ImageSink {
public:
    int writeAt(std::uint64_t pos, const void* data, std::size_t length) override {
        if (failWrites || (failFrom >= 0 && writes >= failFrom)) return ENOSPC;
        ++writes;
        if (pos + length > bytes.size()) bytes.resize(pos + length);
        std::memcpy(bytes.data() + pos, data, length);
        written += length;
        return 0;
    }
    int setSize(std::uint64_t size) override {
        if (size > bytes.size()) bytes.resize(size);
        return 0;
    }
    int sync() override { return 0; }
    std::vector<std::uint8_t> bytes;
    std::uint64_t written = 0;
    bool failWrites = false;
    int failFrom = -1;  // the writes from this one on fail
    int writes = 0;
};

// Random bytes with an area of zeros, so the sparse writer has something to skip.
std::vector<std::uint8_t> diskBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() | 1);
    std::fill(bytes.begin() + static_cast<long>(size / 3), bytes.begin() + static_cast<long>(size / 3 + 100000), 0);
    return bytes;
}

RescueOptions smallOptions() {
    RescueOptions o;
    o.blockSize = 64 * 1024;
    o.firstSkip = 16 * 1024;
    o.saveInterval = std::chrono::milliseconds(0);  // every step: the stop test reads the saved map
    return o;
}

struct EngineRun {
    RescueResult result;
    int saves = 0;
};

EngineRun runEngine(FailingSource& source, MemorySink& sink, RescueMap& map, RescueOptions options,
                    RescueProgress* progress = nullptr) {
    RescueProgress own;
    RescueProgress& p = progress ? *progress : own;
    EngineRun run;
    RescueEngine engine(source, sink, map, options, p, [&run](const RescueMap&) {
        ++run.saves;
        return 0;
    });
    run.result = engine.run();
    return run;
}

// The image holds the source outside the bad sectors and zeros in them, and
// the map lists exactly those sectors as bad and the rest as rescued.
void expectImageAndMap(const FailingSource& source, const MemorySink& sink, const RescueMap& map,
                       const std::set<std::uint64_t>& badSectors) {
    const std::uint32_t ss = source.sectorSize();
    ASSERT_EQ(sink.bytes.size(), source.size());
    for (std::uint64_t s = 0; s < source.size() / ss; ++s) {
        const bool bad = badSectors.count(s) > 0;
        EXPECT_EQ(map.statusAt(s * ss), bad ? BlockStatus::Bad : BlockStatus::Finished) << "sector " << s;
        const std::uint8_t* got = sink.bytes.data() + s * ss;
        if (bad) {
            EXPECT_TRUE(allZero(got, ss)) << "sector " << s;
        } else {
            EXPECT_EQ(std::memcmp(got, source.bytes().data() + s * ss, ss), 0) << "sector " << s;
        }
    }
}

struct Layout {
    const char* name;
    std::uint32_t sector;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bad;  // in sectors
};

class RescueEngineLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(RescueEngineLayouts, CopiesEveryReadableSectorAndMarksExactlyTheBadOnes) {
    const Layout& layout = GetParam();
    FailingSource source(diskBytes(4 << 20), layout.sector);
    std::set<std::uint64_t> badSectors;
    for (const auto& [first, count] : layout.bad) {
        source.bad(first, count);
        for (std::uint64_t s = first; s < first + count; ++s) badSectors.insert(s);
    }
    MemorySink sink;
    RescueMap map(source.size());
    const EngineRun run = runEngine(source, sink, map, smallOptions());
    EXPECT_EQ(run.result.outcome, badSectors.empty() ? RescueOutcome::Complete : RescueOutcome::Partial);
    expectImageAndMap(source, sink, map, badSectors);
    EXPECT_EQ(map.phase, RescuePhase::Finished);
    EXPECT_GT(run.saves, 0);
    // The zeros were not written.
    EXPECT_LE(sink.written, source.size() - 100000 + 2 * 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescueEngineLayouts,
    ::testing::Values(Layout{"healthy", 512, {}},
                      Layout{"start_middle_end_isolated", 512, {{0, 40}, {3000, 700}, {5555, 1}, {8192 - 20, 20}}},
                      Layout{"many_scattered", 512, {{100, 3}, {999, 1}, {1000, 2}, {2048, 130}, {4095, 2}, {7000, 1}}},
                      Layout{"one_sector_left_between", 512, {{1000, 10}, {1011, 10}}},
                      Layout{"sectors_of_4096", 4096, {{0, 1}, {300, 20}, {1023, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RescueEngine, StoppedRunGoesOnFromItsSavedMapToTheSameImageAndMap) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> bad = {{0, 16}, {2500, 300}, {4321, 1}, {8100, 92}};
    auto makeSource = [&] {
        FailingSource s(diskBytes(4 << 20), 512);
        for (const auto& [f, c] : bad) s.bad(f, c);
        return s;
    };
    FailingSource whole = makeSource();
    MemorySink wholeSink;
    RescueMap wholeMap(whole.size());
    runEngine(whole, wholeSink, wholeMap, smallOptions());

    // Stopped at several points: in the copy pass, in trimming, in scraping.
    for (const int stopAfter : {5, 40, 75, 200, 600}) {
        SCOPED_TRACE(stopAfter);
        FailingSource source = makeSource();
        MemorySink sink;
        RescueProgress progress;
        source.progress = &progress;
        source.stopAfter = stopAfter;
        RescueMap map(source.size());
        std::string saved;
        {
            RescueEngine engine(source, sink, map, smallOptions(), progress, [&saved](const RescueMap& m) {
                saved = formatMapfile(m, {});
                return 0;
            });
            EXPECT_EQ(engine.run().outcome, RescueOutcome::Stopped);
        }
        // The next run starts from the saved text, as after a restart.
        MapfileParse parsed = parseMapfile(saved);
        ASSERT_TRUE(parsed.map) << parsed.error;
        EXPECT_FALSE(parsed.map->sameBlocks(wholeMap));
        source.stopAfter = -1;
        progress.stopRequested = false;
        RescueMap resumed = std::move(*parsed.map);
        resumed.extendTo(source.size());
        EXPECT_EQ(runEngine(source, sink, resumed, smallOptions()).result.outcome, RescueOutcome::Partial);
        EXPECT_TRUE(resumed.sameBlocks(wholeMap)) << formatMapfile(resumed, {});
        EXPECT_EQ(sink.bytes, wholeSink.bytes);
    }
}

TEST(RescueEngine, RetriesReadSectorsThatFailOnlySometimes) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        FailingSource source(diskBytes(1 << 20), 512);
        source.bad(100, 4);
        source.flaky(500, 2);   // its trim read and its first retry fail, the second retry reads it
        source.flaky(900, 10);  // fails throughout
        MemorySink sink;
        RescueMap map(source.size());
        RescueOptions options = smallOptions();
        options.retries = 2;
        options.reverse = reverse;
        EXPECT_EQ(runEngine(source, sink, map, options).result.outcome, RescueOutcome::Partial);
        expectImageAndMap(source, sink, map, {100, 101, 102, 103, 900});
    }
    // Without retries the sector that failed its copy and trim reads stays bad.
    FailingSource source(diskBytes(1 << 20), 512);
    source.flaky(500, 2);
    MemorySink sink;
    RescueMap map(source.size());
    runEngine(source, sink, map, smallOptions());
    expectImageAndMap(source, sink, map, {500});
}

TEST(RescueEngine, WithoutScrapingTheInsideOfAFailedAreaIsLeftUnread) {
    FailingSource source(diskBytes(1 << 20), 512);
    source.bad(1000, 3);
    source.bad(1200, 3);  // one copy block fails at both: what lies between is left
    MemorySink sink;
    RescueMap map(source.size());
    RescueOptions options = smallOptions();
    options.scrape = false;
    EXPECT_EQ(runEngine(source, sink, map, options).result.outcome, RescueOutcome::Partial);
    EXPECT_GT(map.bytesWith(BlockStatus::NonScraped), 0u);
    EXPECT_EQ(map.statusAt(1000 * 512), BlockStatus::Bad);
    // Scraping later, from that map, finishes it.
    options.scrape = true;
    runEngine(source, sink, map, options);
    EXPECT_EQ(map.bytesWith(BlockStatus::NonScraped), 0u);
    EXPECT_EQ(map.bytesWith(BlockStatus::Bad), 6u * 512);
}

TEST(RescueEngine, ADeadSourceIsRefusedBeforeAnyPass) {
    FailingSource source(diskBytes(1 << 20), 512);
    source.bad(0, 2048);
    MemorySink sink;
    RescueMap map(source.size());
    const EngineRun run = runEngine(source, sink, map, smallOptions());
    EXPECT_EQ(run.result.outcome, RescueOutcome::SourceUnreadable);
    EXPECT_EQ(run.result.error, EIO);
    EXPECT_EQ(run.saves, 0);
    EXPECT_LE(source.reads, 9);

    // A bad first sector alone is no reason to refuse.
    FailingSource firstBad(diskBytes(1 << 20), 512);
    firstBad.bad(0, 1);
    RescueMap map2(firstBad.size());
    EXPECT_EQ(runEngine(firstBad, sink, map2, smallOptions()).result.outcome, RescueOutcome::Partial);
}

TEST(RescueEngine, ADeviceThatGoesAwayEndsTheRunWithTheMapKept) {
    FailingSource source(diskBytes(1 << 20), 512);
    source.lostAfter = 5;
    MemorySink sink;
    RescueMap map(source.size());
    const EngineRun run = runEngine(source, sink, map, smallOptions());
    EXPECT_EQ(run.result.outcome, RescueOutcome::SourceLost);
    EXPECT_GT(run.saves, 0);
    // What was read before stays rescued (four blocks after the probe of
    // the first sector); nothing after it was called bad.
    EXPECT_EQ(map.bytesWith(BlockStatus::Finished), 4u * 64 * 1024);
    EXPECT_EQ(map.bytesWith(BlockStatus::Bad) + map.bytesWith(BlockStatus::NonTrimmed), 0u);
}

TEST(RescueEngine, AFailedImageWriteStopsWithoutCallingAnythingRescued) {
    FailingSource source(diskBytes(1 << 20), 512);
    MemorySink sink;
    sink.failWrites = true;
    RescueMap map(source.size());
    const EngineRun run = runEngine(source, sink, map, smallOptions());
    EXPECT_EQ(run.result.outcome, RescueOutcome::WriteFailed);
    EXPECT_EQ(run.result.error, ENOSPC);
    EXPECT_EQ(map.bytesWith(BlockStatus::Finished), 0u);

    // The image is written beside the reads: a write that fails later
    // leaves rescued exactly what was written before it.
    MemorySink later;
    later.failFrom = 3;
    RescueMap map2(source.size());
    EXPECT_EQ(runEngine(source, later, map2, smallOptions()).result.outcome, RescueOutcome::WriteFailed);
    EXPECT_EQ(later.written, 3u * 64 * 1024);
    EXPECT_EQ(map2.bytesWith(BlockStatus::Finished), later.written);
    EXPECT_EQ(map2.statusAt(later.written - 1), BlockStatus::Finished);
}

TEST(SparseImageWriter, SkipsAlignedPiecesOfZerosOnly) {
    MemorySink sink;
    SparseImageWriter writer(sink, 4096);
    std::vector<std::uint8_t> data(5 * 4096, 0);
    data[4096 + 10] = 1;        // piece 1
    data[3 * 4096 + 4095] = 1;  // piece 3
    // Written from 512 into the image: pieces are aligned in the image, not in the buffer.
    ASSERT_EQ(writer.write(512, data.data(), data.size()), 0);
    sink.bytes.resize(512 + data.size());
    EXPECT_EQ(std::vector<std::uint8_t>(sink.bytes.begin() + 512, sink.bytes.end()), data);
    EXPECT_LT(writer.bytesWritten(), data.size());
    EXPECT_EQ(writer.bytesWritten(), 2 * 4096u);  // the two image pieces that hold a non-zero byte
}

}  // namespace
}  // namespace salvage::imaging
