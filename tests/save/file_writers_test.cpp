// The file writers on a small crafted source image: transfer units and exact
// sizes, FAT chains followed or not, NTFS resident and non-resident data with
// sparse runs, failed reads, Skip and Stop, and a destination that runs out
// of room.

#include "save/file_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/bytes.h"
#include "save/save_messages.h"
#include "save/save_outcome.h"
#include "save/save_test_image.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

// A file's bytes where the save keeps them: under its own name when whole,
// under its marked name when it came out short; none when nothing came out.
std::vector<std::uint8_t> keptBytes(const std::string& target) {
    if (std::filesystem::exists(target)) return test::readFile(target);
    if (std::filesystem::exists(target + ".incomplete")) return test::readFile(target + ".incomplete");
    return {};
}


using namespace testing;

// What a test says of an entry besides the place of its data.
struct Marks {
    bool deleted = false;
    bool noFatChain = false;
};

results::FileEntry fatFile(const std::string& name, std::uint64_t size, std::uint32_t firstCluster, Marks marks = {}) {
    results::FileEntry entry;
    entry.name = name;
    entry.size = size;
    entry.firstCluster = firstCluster;
    entry.deleted = marks.deleted;
    return entry;
}

// A volume that reads nothing beyond `byteLimit`.
fs::VolumeSetup limitedTo(std::uint64_t byteLimit) {
    fs::VolumeSetup setup;
    setup.byteLimit = byteLimit;
    return setup;
}

// A file whose data (exFAT) or MFT record (NTFS) lies at `sector`.
results::FileEntry fileAt(const std::string& name, std::uint64_t size, std::uint64_t sector, Marks marks = {}) {
    results::FileEntry entry;
    entry.name = name;
    entry.size = size;
    entry.sector = sector;
    entry.deleted = marks.deleted;
    entry.noFatChain = marks.noFatChain;
    return entry;
}

class FileWritersTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSectors = 4096;
    // FAT32-like layout: FAT 1 at 100, FAT 2 at 104 (4 sectors each),
    // cluster C at 200 + 2C.
    static constexpr std::uint32_t kFat1 = 100, kFat2 = 104, kSpf = 4, kSpc = 2;
    static constexpr std::uint64_t kCluster0 = 200;

    test::TempDir dir;
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    std::string image = dir.file("source.img");
    std::string devicePath;
    Bytes imageBytes;

    void SetUp() override {
        imageBytes.resize(kSectors * 512);
        for (std::uint64_t s = 0; s < kSectors; ++s)
            for (std::size_t i = 0; i < 512; ++i) imageBytes[s * 512 + i] = patternByte(s, i);
        // Empty FATs.
        std::fill(imageBytes.begin() + kFat1 * 512, imageBytes.begin() + (kFat2 + kSpf) * 512, 0);
    }

    void setFatCell(std::uint32_t fatStart, std::uint32_t cluster, std::uint32_t value) {
        put32(imageBytes, fatStart * 512 + cluster * 4, value);
    }
    void putSectors(std::uint64_t sector, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), imageBytes.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    }
    void attach() {
        test::writeFile(image, imageBytes);
        Error error;
        const int n = registry.attachImage(image, &error);
        ASSERT_GE(n, 0) << error;
        devicePath = storage::physicalDrivePath(n);
    }
    SaveVolume volume(FileSystemKind kind = FileSystemKind::Fat32, fs::VolumeSetup setup = {}) {
        fs::PartitionParams p;
        p.SPC = kSpc;
        p.SPF = kSpf;
        p.firstFAT = kFat1;
        p.secondFAT = kFat2;
        p.Cluster0Start = kCluster0;
        p.fatByteOffset = kFat1 * 512;  // exFAT: FAT 1 from the volume start, as its boot sector gives it
        return fs::openVolume(kind, fs::VolumeReader{reader.openDevice(devicePath)}, p, std::move(setup));
    }
    std::vector<std::uint64_t> clusterSectors(const std::vector<std::uint32_t>& clusters) {
        std::vector<std::uint64_t> out;
        for (auto c : clusters)
            for (std::uint64_t s = 0; s < kSpc; ++s) out.push_back(kCluster0 + kSpc * c + s);
        return out;
    }
};

TEST(TransferUnit, EightSectorsUpTo128ThenSixtyFour) {
    struct Case {
        std::uint64_t size;
        std::uint32_t unit;
    } cases[] = {{0, 8}, {1, 8}, {4096, 8}, {128 * 512, 8}, {128 * 512 + 1, 64}, {129 * 512, 64}, {1ull << 40, 64}};
    for (const auto& c : cases) EXPECT_EQ(transferUnitSectors(c.size), c.unit) << c.size;
}

TEST_F(FileWritersTest, ContiguousFilesHaveTheirExactSize) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    // Around the unit edges: 0 bytes, one sector, exactly one unit (no extra
    // write), 128 sectors (4 KB units) and 129 sectors (32 KB units), and a
    // size that ends inside a 32 KB unit.
    for (std::uint64_t size : {0ull, 1ull, 511ull, 512ull, 4096ull, 4097ull, 65536ull, 65537ull, 66048ull, 100000ull}) {
        SaveSession session;
        FixedPrompts prompts;
        const std::string target = dir.file("out_" + std::to_string(size));
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, target, fileAt("f", size, 300)), WriteOutcome::Written);
        EXPECT_EQ(test::readFile(target), expectedBytes(range(300, fs::sectorsForBytes(size)), size)) << size;
        EXPECT_EQ(session.filesDone.load(), 1u);
        EXPECT_EQ(session.currentWritten.load(), size);
    }
}

TEST_F(FileWritersTest, FatFileFollowsACompleteChainElseReadsContiguously) {
    // A fragmented live file: 10 -> 11 -> 20 -> end in both FATs.
    for (auto fat : {kFat1, kFat2}) {
        setFatCell(fat, 10, 11);
        setFatCell(fat, 11, 20);
        setFatCell(fat, 20, 0x0FFFFFFF);
    }
    // FAT 1 lost the middle of 30 -> 31 -> 40; FAT 2 still has it.
    setFatCell(kFat1, 30, 31);
    setFatCell(kFat2, 30, 31);
    setFatCell(kFat2, 31, 40);
    setFatCell(kFat2, 40, 0x0FFFFFF8);
    // A loop 50 -> 51 -> 50 and a chain longer than its size 60 -> 61 -> 62 -> end.
    for (auto fat : {kFat1, kFat2}) {
        setFatCell(fat, 50, 51);
        setFatCell(fat, 51, 50);
        setFatCell(fat, 60, 61);
        setFatCell(fat, 61, 62);
        setFatCell(fat, 62, 0x0FFFFFFF);
    }
    attach();
    const auto vol = volume();

    struct Case {
        const char* what;
        std::uint32_t first;
        std::uint64_t size;
        std::vector<std::uint32_t> clusters;
    } cases[] = {
        {"fragmented live file", 10, 2500, {10, 11, 20}},   {"chain from FAT 2", 30, 3000, {30, 31, 40}},
        {"deleted file (free cells)", 70, 2048, {70, 71}},  {"looping chain", 50, 3000, {50, 51, 52}},
        {"chain longer than the size", 60, 1500, {60, 61}},
    };
    for (const auto& c : cases) {
        SaveSession session;
        FixedPrompts prompts;
        const std::string target = dir.file(c.what);
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, target, fatFile(c.what, c.size, c.first)),
                  WriteOutcome::Written);
        EXPECT_EQ(keptBytes(target), expectedBytes(clusterSectors(c.clusters), c.size)) << c.what;
    }
}

// Marks the clusters of a set in use.
class FixedAllocation : public fs::AllocationMap {
public:
    explicit FixedAllocation(std::set<std::uint64_t> inUse) : inUse_(std::move(inUse)) {}
    std::optional<bool> anyInUse(std::uint64_t first, std::uint64_t count) const override {
        for (std::uint64_t c = first; c < first + count; ++c)
            if (inUse_.contains(c)) return true;
        return false;
    }

private:
    std::set<std::uint64_t> inUse_;
};

// exFAT cluster C lies at sector 196 + 2C here (cluster 2 at 200). A deleted
// file's chain 52 -> 53 -> 60 survived in the FAT; it is followed only while
// no live file holds any of its clusters. Otherwise, and for a file whose
// chain is gone (at 62), the file is read around the clusters in use from
// its first cluster on; one whose first cluster is in use, or that was
// written contiguously (NoFatChain), is read contiguously, and a deleted
// file read from clusters in use is written but counted apart.
TEST_F(FileWritersTest, DeletedExfatFileFollowsItsChainOnlyWhileItsClustersAreFree) {
    setFatCell(kFat1, 52, 53);
    setFatCell(kFat1, 53, 60);
    setFatCell(kFat1, 60, 0xFFFFFFFF);
    attach();
    auto exfatSectors = [](const std::vector<std::uint32_t>& clusters) {
        std::vector<std::uint64_t> out;
        for (auto c : clusters)
            for (std::uint64_t s = 0; s < kSpc; ++s) out.push_back(196 + kSpc * c + s);
        return out;
    };
    using InUse = std::set<std::uint64_t>;
    struct Case {
        const char* what;
        Marks entry;
        std::optional<InUse> inUse;  // nullopt: no map
        std::vector<std::uint32_t> clusters;
        bool overwritten;
        std::uint64_t sector = 300;  // cluster 52
    } cases[] = {
        {"deleted, chain free", {.deleted = true}, InUse{}, {52, 53, 60}, false},
        {"deleted, chain cluster taken", {.deleted = true}, InUse{60}, {52, 53, 54}, false},
        {"deleted, second cluster taken", {.deleted = true}, InUse{53}, {52, 54, 55}, false},
        {"deleted, first cluster taken", {.deleted = true}, InUse{52}, {52, 53, 54}, true},
        {"deleted, chain gone", {.deleted = true}, InUse{63, 64}, {62, 65, 66}, false, 320},
        {"deleted, NoFatChain", {.deleted = true, .noFatChain = true}, InUse{}, {52, 53, 54}, false},
        {"deleted, NoFatChain, clusters taken", {.deleted = true, .noFatChain = true}, InUse{53}, {52, 53, 54}, true},
        {"deleted, no map", {.deleted = true}, std::nullopt, {52, 53, 54}, false},
        {"live, chain in use", {}, InUse{52, 53, 60}, {52, 53, 60}, false},
    };
    for (const auto& c : cases) {
        fs::VolumeSetup setup;
        if (c.inUse) setup.allocation = std::make_shared<FixedAllocation>(*c.inUse);
        const SaveVolume vol = volume(FileSystemKind::Exfat, setup);
        SaveSession session;
        FixedPrompts prompts;
        const std::string target = dir.file(c.what);
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, target, fileAt(c.what, 2500, c.sector, c.entry)),
                  WriteOutcome::Written);
        EXPECT_EQ(test::readFile(target), expectedBytes(exfatSectors(c.clusters), 2500)) << c.what;
        EXPECT_EQ(session.filesOverwritten.load(), c.overwritten ? 1u : 0u) << c.what;
    }
}

// 3000 bytes: three clusters. Clusters 72 and 509-511 are in use; the
// clusters the FAT has cells for end at 512 (sector 1224), where a read is
// cut.
TEST_F(FileWritersTest, DeletedFatFileReadsAroundClustersInUseUnlessItsStartIsTaken) {
    attach();
    const SaveVolume vol =
        volume(FileSystemKind::Fat32,
               {.allocation = std::make_shared<FixedAllocation>(std::set<std::uint64_t>{72, 509, 510, 511})});
    struct Case {
        std::uint32_t first;
        bool deleted;
        std::vector<std::uint32_t> clusters;
        std::uint64_t written;
        bool overwritten;
        bool cut;
    } cases[] = {
        {70, true, {70, 71, 73}, 3000, false, false}, {72, true, {72, 73, 74}, 3000, true, false},
        {80, true, {80, 81, 82}, 3000, false, false}, {70, false, {70, 71, 72}, 3000, false, false},
        {508, true, {508}, 1024, false, true},
    };
    for (const auto& c : cases) {
        SaveSession session;
        FixedPrompts prompts;
        const std::string target = dir.file("f" + std::to_string(c.first) + (c.deleted ? "d" : "l"));
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, target, fatFile("f", 3000, c.first, Marks{c.deleted, false})),
                  WriteOutcome::Written);
        EXPECT_EQ(keptBytes(target), expectedBytes(clusterSectors(c.clusters), c.written)) << c.first;
        EXPECT_EQ(session.filesOverwritten.load(), c.overwritten ? 1u : 0u) << c.first << c.deleted;
        EXPECT_EQ(session.filesCutAtVolumeEnd.load(), c.cut ? 1u : 0u) << c.first << c.deleted;
    }
}

TEST_F(FileWritersTest, NtfsFilesResidentAndThroughRunsWithSparseZeros) {
    // Record at 2000: runs 2 clusters at 10, 1 sparse cluster, 1 cluster at 5;
    // clusters are SPC (2) sectors from Cluster0Start (200).
    Bytes runs = {0x11, 0x02, 0x0A, 0x01, 0x01, 0x11, 0x01, 0xFB, 0x00};
    putSectors(2000, mftRecord(nonResidentData(runs, 3500)));
    putSectors(2002, mftRecord(residentData({'s', 'm', 'a', 'l', 'l'})));
    attach();
    const auto vol = volume(FileSystemKind::Ntfs);

    SaveSession session;
    FixedPrompts prompts;
    ASSERT_EQ(writeEntryFile(session, prompts, *vol, dir.file("big"), fileAt("big", 3500, 2000)),
              WriteOutcome::Written);
    Bytes expected = expectedBytes(clusterSectors({10, 11}), 2048);
    expected.resize(3072, 0);  // the sparse cluster
    const Bytes tail = expectedBytes(clusterSectors({5}), 3500 - 3072);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(test::readFile(dir.file("big")), expected);

    ASSERT_EQ(writeEntryFile(session, prompts, *vol, dir.file("small"), fileAt("small", 5, 2002)),
              WriteOutcome::Written);
    EXPECT_EQ(test::readFile(dir.file("small")), (Bytes{'s', 'm', 'a', 'l', 'l'}));

    // Runs with more clusters than the size: cut at the size.
    ASSERT_EQ(writeEntryFile(session, prompts, *vol, dir.file("cut"), fileAt("cut", 1000, 2000)),
              WriteOutcome::Written);
    EXPECT_EQ(test::readFile(dir.file("cut")), expectedBytes(clusterSectors({10}), 1000));

    // An unreadable record writes nothing and counts nothing.
    const auto before = session.filesDone.load();
    const auto limited = volume(FileSystemKind::Ntfs, limitedTo(1000 * 512));
    EXPECT_EQ(writeEntryFile(session, prompts, *limited, dir.file("none"), fileAt("none", 5, 2002)),
              WriteOutcome::NotWritten);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
    EXPECT_EQ(session.filesDone.load(), before);
}

// A damaged size or run says the file goes on past the end of its volume:
// the writer stops there, and the file counts as cut, not as written whole.
// The end is the selection's (VolumeSetup::endSector), the last cluster the
// FAT has a cell for (here sector 200 + 2 × 512 = 1224 for FAT32, 196 + 1024
// for exFAT), or the device's end (4096), whichever comes first.
TEST_F(FileWritersTest, DataPastTheVolumeEndIsNotWrittenAndTheFileCountsAsCut) {
    // NTFS records at 2000: a run of 2 clusters at 10 then 0xFFFF clusters at
    // 500 (sectors 1200 on) with a size of 1 TiB; and a run that starts past
    // the end (cluster 0x7000).
    putSectors(2000, mftRecord(nonResidentData({0x11, 0x02, 0x0A, 0x22, 0xFF, 0xFF, 0xEA, 0x01, 0x00}, 1ull << 40)));
    putSectors(2002, mftRecord(nonResidentData({0x21, 0x02, 0x00, 0x70, 0x00}, 4096)));
    attach();
    struct Case {
        const char* what;
        FileSystemKind kind;
        std::uint64_t volumeEnd;  // VolumeSetup::endSector; 0: not known
        results::FileEntry entry;
        std::vector<std::uint64_t> sectors;  // what is written, in order
        bool cut;
    };
    std::vector<std::uint64_t> ntfsSectors = clusterSectors({10, 11});
    for (std::uint64_t s = 1200; s < 1500; ++s) ntfsSectors.push_back(s);
    const Case cases[] = {
        {"exFAT file ending at the volume end", FileSystemKind::Exfat, 350, fileAt("a", 50 * 512, 300), range(300, 50),
         false},
        {"exFAT file one byte past it", FileSystemKind::Exfat, 350, fileAt("b", 50 * 512 + 1, 300), range(300, 50),
         true},
        {"exFAT size of 2^64 - 1", FileSystemKind::Exfat, 0, fileAt("c", ~0ull, 1000), range(1000, 220), true},
        {"exFAT file starting past the end", FileSystemKind::Exfat, 350, fileAt("d", 512, 400), {}, true},
        {"deleted FAT file of 0xFFFFFFFF bytes", FileSystemKind::Fat32, 0,
         fatFile("e", 0xFFFFFFFFull, 500, Marks{true, false}), range(1200, 24), true},
        {"FAT file cut by the selection", FileSystemKind::Fat32, 1000, fatFile("f", 30 * 512, 395), range(990, 10),
         true},
        {"NTFS run past the end, 1 TiB size", FileSystemKind::Ntfs, 1500, fileAt("g", 1ull << 40, 2000), ntfsSectors,
         true},
        {"NTFS run starting past the device", FileSystemKind::Ntfs, 0, fileAt("h", 4096, 2002), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::VolumeSetup setup;
        setup.endSector = c.volumeEnd;
        const auto vol = volume(c.kind, setup);
        SaveSession session;
        FixedPrompts prompts;
        const std::string target = dir.file(c.what);
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, target, c.entry), WriteOutcome::Written);
        const std::uint64_t written = std::min<std::uint64_t>(c.entry.size, c.sectors.size() * 512);
        EXPECT_EQ(keptBytes(target), expectedBytes(c.sectors, written));
        EXPECT_EQ(session.filesCutAtVolumeEnd.load(), c.cut ? 1u : 0u);
        EXPECT_EQ(session.filesWritten.load(), c.cut ? 0u : 1u);
        EXPECT_EQ(session.filesDone.load(), 1u);
        EXPECT_TRUE(session.errors().empty());
        // A cut file is short: the save did not complete.
        EXPECT_EQ(saveCompleted(session), !c.cut);
        const LedgerCounts counts = session.ledger.counts();
        // A file of which nothing lies inside the volume is not written at all.
        EXPECT_EQ(counts.of(written == 0 ? FileOutcome::NotWritten : FileOutcome::Short, OutcomeReason::OutsideVolume),
                  c.cut ? 1u : 0u);
        EXPECT_EQ(counts.of(FileOutcome::Whole), c.cut ? 0u : 1u);
    }
}

TEST_F(FileWritersTest, FailedReadKeepsWhatWasWrittenAndIsReported) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat, limitedTo(400 * 512));  // sectors from 400 on cannot be read
    SaveSession session;
    FixedPrompts prompts;
    // 200 sectors from 300: units of 64 sectors; the unit at 428 is refused.
    EXPECT_EQ(writeEntryFile(session, prompts, *vol, dir.file("part"), fileAt("part", 200 * 512, 300)),
              WriteOutcome::ReadFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.file("part")));
    EXPECT_EQ(test::readFile(dir.file("part") + ".incomplete"), expectedBytes(range(300, 128), 128 * 512));
    EXPECT_EQ(session.filesDone.load(), 1u);
    EXPECT_EQ(session.filesFailed.load(), 1u);
    ASSERT_EQ(session.errors().size(), 1u);
    EXPECT_NE(session.errors()[0].detail.find("cannot read sector 428"), std::string::npos);
    EXPECT_EQ(session.errors()[0].kind, ErrorKind::ReadFailed);
    EXPECT_EQ(session.errors()[0].sector, 428u);
    EXPECT_FALSE(session.stopRequested.load());
}

TEST_F(FileWritersTest, SkipAndStopEndTheCurrentFile) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    {
        SaveSession session;
        FixedPrompts prompts;
        session.skipCurrentFile = true;
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, dir.file("skipped"), fileAt("s", 5000, 300)),
                  WriteOutcome::Skipped);
        EXPECT_FALSE(session.skipCurrentFile.load());  // cleared by the writer that saw it
        EXPECT_EQ(session.filesDone.load(), 1u);
    }
    {
        SaveSession session;
        FixedPrompts prompts;
        session.stopRequested = true;
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, dir.file("stopped"), fileAt("s", 5000, 300)),
                  WriteOutcome::Stopped);
    }
}

TEST_F(FileWritersTest, ConflictAnswersApplyToTheWriters) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    SaveSession earlier, session;
    FixedPrompts rename(ConflictReply::Choice::Rename);
    std::string written;
    ASSERT_EQ(writeEntryFile(earlier, rename, *vol, dir.file("data"), fileAt("data", 10, 300), &written),
              WriteOutcome::Written);
    EXPECT_EQ(written, dir.file("data"));
    // A file from an earlier save: the answer decides.
    ASSERT_EQ(writeEntryFile(session, rename, *vol, dir.file("data"), fileAt("data", 10, 301), &written),
              WriteOutcome::Written);
    EXPECT_EQ(written, dir.file("data (2)"));
    EXPECT_EQ(test::readFile(dir.file("data")), expectedBytes({300}, 10));  // untouched
    // A file of this save: the later one gets a numbered name of its own.
    ASSERT_EQ(writeEntryFile(session, rename, *vol, dir.file("data (2)"), fileAt("data", 10, 302), &written),
              WriteOutcome::Written);
    EXPECT_EQ(written, dir.file("data (2) (2)"));
    EXPECT_EQ(test::readFile(dir.file("data (2)")), expectedBytes({301}, 10));

    FixedPrompts skip(ConflictReply::Choice::Skip);
    SaveSession second;
    EXPECT_EQ(writeEntryFile(second, skip, *vol, dir.file("data"), fileAt("data", 10, 302)), WriteOutcome::Skipped);
    EXPECT_EQ(second.skipped(), std::vector<std::string>{dir.file("data")});

    // A missing folder is created on the way.
    ASSERT_EQ(writeEntryFile(session, rename, *vol, dir.file("new/deeper/f"), fileAt("f", 10, 300)),
              WriteOutcome::Written);
    EXPECT_TRUE(std::filesystem::exists(dir.file("new/deeper/f")));
}

// Overwrite writes a new file at the name: a link there is replaced, never
// written through, and a folder there is not a file to overwrite.
TEST_F(FileWritersTest, OverwriteReplacesTheNameAndNeverFollowsALink) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    test::writeFile(dir.file("outside"), Bytes{'o', 'l', 'd'});
    std::filesystem::create_symlink(dir.file("outside"), dir.file("linked"));
    std::filesystem::create_directory(dir.file("folder"));
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::filesystem::remove(dir.file("linked"));
        std::filesystem::create_symlink(dir.file("outside"), dir.file("linked"));
        SaveSession session;
        session.quietMode = quiet;  // overwrites without a question
        FixedPrompts overwrite(ConflictReply::Choice::Overwrite);
        ASSERT_EQ(writeEntryFile(session, overwrite, *vol, dir.file("linked"), fileAt("linked", 10, 300)),
                  WriteOutcome::Written);
        EXPECT_FALSE(std::filesystem::is_symlink(dir.file("linked")));
        EXPECT_EQ(test::readFile(dir.file("linked")), expectedBytes({300}, 10));
        EXPECT_EQ(test::readFile(dir.file("outside")), (Bytes{'o', 'l', 'd'}));

        EXPECT_EQ(writeEntryFile(session, overwrite, *vol, dir.file("folder"), fileAt("folder", 10, 300)),
                  WriteOutcome::Failed);
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    }
}

// Every way one file can end gives its ledger line: the outcome, the reason,
// where it is (or would have been) and how much of it was written.
TEST_F(FileWritersTest, EachFileEndsInOneLedgerLine) {
    // NTFS record at 2000: one run of 2 clusters for a size of 5000 bytes.
    putSectors(2000, mftRecord(nonResidentData({0x11, 0x02, 0x0A, 0x00}, 5000)));
    attach();
    test::writeFile(dir.file("existing"), Bytes{'o', 'l', 'd'});
    test::writeFile(dir.file("plain"), Bytes{'x'});
    const std::string tooLong = dir.file(std::string(300, 'n'));
    using Choice = ConflictReply::Choice;
    struct Case {
        const char* what;
        FileSystemKind kind;
        std::uint64_t byteLimit;  // 0: none
        results::FileEntry entry;
        std::string target;
        Choice onConflict;
        bool stop, skip;  // Stop or Skip pressed before the file
        WriteOutcome outcome;
        FileOutcome ledger;
        OutcomeReason reason;
        std::uint64_t written;
    };
    const Case cases[] = {
        {"whole", FileSystemKind::Exfat, 0, fileAt("w", 5000, 300), dir.file("w"), Choice::Rename, false, false,
         WriteOutcome::Written, FileOutcome::Whole, OutcomeReason::None, 5000},
        {"unreadable sector inside the file", FileSystemKind::Exfat, 400 * 512, fileAt("u", 200 * 512, 300),
         dir.file("u"), Choice::Rename, false, false, WriteOutcome::ReadFailed, FileOutcome::Short,
         OutcomeReason::UnreadableSectors, 128 * 512},
        {"runs end before the size", FileSystemKind::Ntfs, 0, fileAt("r", 5000, 2000), dir.file("r"), Choice::Rename,
         false, false, WriteOutcome::Written, FileOutcome::Short, OutcomeReason::DataEnds, 2048},
        {"record past the byte limit", FileSystemKind::Ntfs, 1000 * 512, fileAt("n", 10, 2000), dir.file("n"),
         Choice::Rename, false, false, WriteOutcome::NotWritten, FileOutcome::NotWritten, OutcomeReason::NothingToWrite,
         0},
        {"name conflict answered Skip", FileSystemKind::Exfat, 0, fileAt("existing", 10, 300), dir.file("existing"),
         Choice::Skip, false, false, WriteOutcome::Skipped, FileOutcome::Skipped, OutcomeReason::AlreadyExisted, 0},
        {"name conflict answered Cancel", FileSystemKind::Exfat, 0, fileAt("existing", 10, 300), dir.file("existing"),
         Choice::Cancel, false, false, WriteOutcome::Skipped, FileOutcome::Skipped, OutcomeReason::AlreadyExisted, 0},
        {"Stop before the first unit", FileSystemKind::Exfat, 0, fileAt("s", 5000, 300), dir.file("s"), Choice::Rename,
         true, false, WriteOutcome::Stopped, FileOutcome::NotWritten, OutcomeReason::Stopped, 0},
        {"Skip while written", FileSystemKind::Exfat, 0, fileAt("k", 5000, 300), dir.file("k"), Choice::Rename, false,
         true, WriteOutcome::Skipped, FileOutcome::Skipped, OutcomeReason::SkippedWhileWriting, 0},
        {"folder below a file", FileSystemKind::Exfat, 0, fileAt("c", 10, 300), dir.file("plain/c"), Choice::Rename,
         false, false, WriteOutcome::Failed, FileOutcome::NotWritten, OutcomeReason::CannotCreate, 0},
        {"name too long, ignored", FileSystemKind::Exfat, 0, fileAt("l", 10, 300), tooLong, Choice::Rename, false,
         false, WriteOutcome::Skipped, FileOutcome::NotWritten, OutcomeReason::PathTooLong, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto vol = volume(c.kind, c.byteLimit ? limitedTo(c.byteLimit) : fs::VolumeSetup{});
        SaveSession session;
        FixedPrompts prompts(c.onConflict);
        session.stopRequested = c.stop;
        session.skipCurrentFile = c.skip;
        EXPECT_EQ(writeEntryFile(session, prompts, *vol, c.target, c.entry), c.outcome);
        const LedgerCounts counts = session.ledger.counts();
        EXPECT_EQ(counts.total(), 1u);
        EXPECT_EQ(counts.of(c.ledger, c.reason), 1u);
        const auto lines = session.ledger.lines();
        if (c.ledger == FileOutcome::Whole) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // A short file is named where it is kept.
        EXPECT_EQ(lines[0].path, c.ledger == FileOutcome::Short ? c.target + ".incomplete" : c.target);
        EXPECT_EQ(lines[0].written, c.written);
        EXPECT_EQ(lines[0].size, c.entry.size);
        std::error_code ec;
        if (c.ledger == FileOutcome::Short) {
            EXPECT_EQ(std::filesystem::file_size(c.target + ".incomplete"), c.written);
        } else if (c.target != dir.file("existing")) {
            EXPECT_FALSE(std::filesystem::exists(c.target, ec));
        }
    }
    EXPECT_EQ(test::readFile(dir.file("existing")), (Bytes{'o', 'l', 'd'}));
}

// The content check is asked about every file written whole, with the data
// it was read from and its recovered name, and about no other; it makes the
// file damaged, not short.
TEST_F(FileWritersTest, TheContentCheckJudgesFilesWrittenWhole) {
    putSectors(2002, mftRecord(residentData({'s', 'm', 'a', 'l', 'l'})));
    attach();
    struct Asked {
        const fs::Volume* volume;
        fs::FileData data;
        std::uint64_t size;
        std::string name;
    };
    std::vector<Asked> asked;
    SaveSession session;
    session.damageCheck = [&asked](const fs::Volume& volume, const fs::FileData& data, std::uint64_t size,
                                   std::string_view name) {
        asked.push_back({&volume, data, size, std::string(name)});
        if (name == "throws.jpg") throw std::runtime_error("cannot tell");
        return name.ends_with(".bad");
    };
    FixedPrompts prompts;
    const auto exfat = volume(FileSystemKind::Exfat);
    const auto limited = volume(FileSystemKind::Exfat, limitedTo(400 * 512));
    const auto ntfs = volume(FileSystemKind::Ntfs);
    EXPECT_EQ(writeEntryFile(session, prompts, *exfat, dir.file("good.jpg"), fileAt("good.jpg", 3000, 300)),
              WriteOutcome::Written);
    EXPECT_EQ(writeEntryFile(session, prompts, *exfat, dir.file("photo_kv_0.bad"), fileAt("photo.bad", 3000, 310)),
              WriteOutcome::Written);
    EXPECT_EQ(writeEntryFile(session, prompts, *limited, dir.file("short.bad"), fileAt("short.bad", 200 * 512, 300)),
              WriteOutcome::ReadFailed);
    EXPECT_EQ(writeEntryFile(session, prompts, *ntfs, dir.file("small.bad"), fileAt("small.bad", 5, 2002)),
              WriteOutcome::Written);
    EXPECT_EQ(writeEntryFile(session, prompts, *exfat, dir.file("throws.jpg"), fileAt("throws.jpg", 10, 300)),
              WriteOutcome::Written);

    ASSERT_EQ(asked.size(), 4u);  // not the short file
    EXPECT_EQ(asked[0].volume, exfat.get());
    EXPECT_EQ(asked[0].data, fs::contiguousData(300, 3000));
    EXPECT_EQ(asked[0].size, 3000u);
    EXPECT_EQ(asked[0].name, "good.jpg");
    EXPECT_EQ(asked[1].name, "photo.bad");  // the recovered name, not the one written
    EXPECT_EQ(asked[2].name, "small.bad");
    EXPECT_TRUE(asked[2].data.resident);
    EXPECT_EQ(asked[2].data.residentBytes, (Bytes{'s', 'm', 'a', 'l', 'l'}));

    const LedgerCounts counts = session.ledger.counts();
    EXPECT_EQ(counts.of(FileOutcome::Whole), 2u);  // good.jpg, and throws.jpg: a check that fails finds nothing
    EXPECT_EQ(counts.of(FileOutcome::Damaged, OutcomeReason::ContentDamaged), 2u);
    EXPECT_EQ(counts.of(FileOutcome::Short, OutcomeReason::UnreadableSectors), 1u);
    const auto lines = session.ledger.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].path, dir.file("photo_kv_0.bad"));
    EXPECT_EQ(lines[0].outcome, FileOutcome::Damaged);
    EXPECT_EQ(lines[0].written, 3000u);
    // A damaged file keeps its name and its bytes.
    EXPECT_EQ(test::readFile(dir.file("photo_kv_0.bad")), expectedBytes(range(310, 6), 3000));
}

// A destination that takes no more bytes, two ways: a file-size limit in a
// child process (SIGXFSZ ignored, so writes fail with EFBIG), and a small
// tmpfs that fills up (ENOSPC; skipped where mounting is not allowed). The
// save stops with the message, reports the file as failed and as cut, and
// the cut file is kept under a name that says it is not whole; nothing is
// left under the recovered file's own name.
TEST_F(FileWritersTest, FullDestinationStopsAndSetsTheCutFileApart) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    // The message is shown once the cut file is set apart already: the
    // prompts look at the destination when it comes.
    struct LookingPrompts : FixedPrompts {
        std::string target;
        bool setApartFirst = false;
        void showMessage(const std::string& text) override {
            FixedPrompts::showMessage(text);
            setApartFirst = !std::filesystem::exists(target) && std::filesystem::exists(target + kIncompleteSuffix);
        }
    };
    // The checks, as bits of a child's exit code: 255 when all hold.
    auto saveInto = [&vol](const std::string& target) {
        SaveSession session;
        LookingPrompts prompts;
        prompts.target = target;
        session.filesTotal = 2;
        const auto outcome = writeEntryFile(session, prompts, *vol, target, fileAt("full", 100000, 300));
        int code = 0;
        if (outcome == WriteOutcome::Failed) code |= 1;
        if (session.stopRequested && session.destinationFull) code |= 2;
        if (prompts.lastMessage == msg::CannotSave && prompts.setApartFirst) code |= 4;
        if (session.filesFailed == 1 && session.filesWritten == 0 && session.errors().size() == 1) code |= 8;
        const auto cut = session.cutFiles();
        if (cut.size() == 1 && cut[0].originalPath == target && cut[0].keptPath == target + kIncompleteSuffix)
            code |= 16;
        const std::string text = completionText(session);
        if (text.find("successfully") == std::string::npos &&
            text.starts_with("1 file saved short: the destination drive is full\n"
                             "1 file not written: the save had stopped\n"))
            code |= 32;
        if (text.find("\"full.incomplete\"") != std::string::npos) code |= 64;
        const auto lines = session.ledger.lines();
        if (lines.size() == 1 && lines[0].path == target + kIncompleteSuffix && lines[0].written < 100000 &&
            lines[0].outcome == FileOutcome::Short && lines[0].reason == OutcomeReason::DestinationFull)
            code |= 128;
        return code;
    };
    auto expectCutFileApart = [](const std::string& target, std::uint64_t atMost) {
        EXPECT_FALSE(std::filesystem::exists(target));
        ASSERT_TRUE(std::filesystem::exists(target + kIncompleteSuffix));
        EXPECT_LE(std::filesystem::file_size(target + kIncompleteSuffix), atMost);
    };

    {
        SCOPED_TRACE("file-size limit");
        const std::string target = dir.file("full");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{10000, 10000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(saveInto(target));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 255);
        expectCutFileApart(target, 10000);
    }
    {
        SCOPED_TRACE("full tmpfs");
        const std::string mountPoint = dir.file("small");
        std::filesystem::create_directory(mountPoint);
        if (test::runCommand("mount -t tmpfs -o size=64k tmpfs " + test::shellQuote(mountPoint) + " 2>/dev/null")
                .exitCode != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        const std::string target = mountPoint + "/full";
        const int code = saveInto(target);
        expectCutFileApart(target, 64 * 1024);
        test::runCommand("umount " + test::shellQuote(mountPoint));
        EXPECT_EQ(code, 255);
    }
}

// The cut file's marked name may be taken already: the next numbered one is
// used, and nothing that was in the destination is replaced.
TEST_F(FileWritersTest, ACutFileNeverReplacesAnotherFile) {
    attach();
    const auto vol = volume(FileSystemKind::Exfat);
    const std::string target = dir.file("photo.jpg");
    test::writeFile(target + kIncompleteSuffix, Bytes{'o', 'l', 'd'});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{10000, 10000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SaveSession session;
        FixedPrompts prompts;
        writeEntryFile(session, prompts, *vol, target, fileAt("photo.jpg", 100000, 300));
        const auto cut = session.cutFiles();
        ::_exit(cut.size() == 1 && cut[0].keptPath == dir.file("photo.jpg (2).incomplete") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::readFile(target + kIncompleteSuffix), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace salvage::save
