// The first bytes of a file, read for its preview: the same bytes a save
// writes (contiguous, NTFS resident and through runs with a sparse stretch,
// cut at the volume's end), at most the bound asked for, and what stopped
// the read (an unreadable sector, no data, a cancel).

#include <gtest/gtest.h>

#include <atomic>

#include "save/file_data_reader.h"
#include "save/file_writers.h"
#include "save/save_test_image.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

using namespace testing;
using Status = FileHead::Status;

// In the exFAT cases sector is where the data starts, in the NTFS cases it is the sector of the
// file's MFT record. noFatChain has exFAT data taken as consecutive sectors; the image's FAT area
// holds pattern bytes, which could not serve as a chain.
results::FileEntry fileAt(const std::string& name, std::uint64_t size, std::uint64_t sector) {
    results::FileEntry entry;
    entry.name = name;
    entry.size = size;
    entry.sector = sector;
    entry.noFatChain = true;
    return entry;
}

// Gives each test its own image, attached as a device. volume() opens it as the file system asked
// for, and savedBytes() provides the reference, so a head is compared with the output of the real
// writer.
class FileHeadTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSectors = 4096;
    static constexpr std::uint64_t kCluster0 = 200;  // cluster C at 200 + 2C

    test::TempDir dir;
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    std::string devicePath;
    Bytes imageBytes = Bytes(kSectors * 512);

    // Order matters: the pattern goes in first, the records overwrite it, and the finished image
    // is then written and attached; a later putSectors would not reach the file. In the run list
    // 0xFB is -5, counted from the previous run, so the last cluster is 10 - 5 = 5. With 1024-byte
    // clusters the 3500 bytes are sectors 220 to 223, 1024 zeros, then 428 bytes from sector 210.
    void SetUp() override {
        for (std::uint64_t s = 0; s < kSectors; ++s)
            for (std::size_t i = 0; i < 512; ++i) imageBytes[s * 512 + i] = patternByte(s, i);
        // Runs: 2 clusters at 10, 1 sparse cluster, 1 cluster at 5; and a
        // resident file.
        putSectors(2000, mftRecord(nonResidentData({0x11, 0x02, 0x0A, 0x01, 0x01, 0x11, 0x01, 0xFB, 0x00}, 3500)));
        putSectors(2002, mftRecord(residentData({'s', 'm', 'a', 'l', 'l'})));
        const std::string image = dir.file("source.img");
        test::writeFile(image, imageBytes);
        Error error;
        const int n = registry.attachImage(image, &error);
        ASSERT_GE(n, 0) << error;
        devicePath = storage::physicalDrivePath(n);
    }
    void putSectors(std::uint64_t sector, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), imageBytes.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    }
    SaveVolume volume(FileSystemKind kind, fs::VolumeSetup setup = {}) {
        fs::PartitionParams p;
        p.SPC = 2;
        p.SPF = 4;
        p.firstFAT = 100;
        p.secondFAT = 104;
        p.Cluster0Start = kCluster0;
        p.fatByteOffset = 100 * 512;
        return fs::openVolume(kind, fs::VolumeReader{reader.openDevice(devicePath)}, p, std::move(setup));
    }
    // What a save of the entry writes.
    Bytes savedBytes(const fs::Volume& vol, const results::FileEntry& entry) {
        SaveSession session;
        session.quietMode = true;
        FixedPrompts prompts;
        // Named after the entry, so entries saved within one test need different names.
        const std::string target = dir.file("saved_" + entry.name);
        writeEntryFile(session, prompts, vol, target, entry);
        return test::readFile(target);
    }
};

TEST_F(FileHeadTest, TheHeadIsTheStartOfWhatASaveWrites) {
    struct Case {
        const char* what;
        FileSystemKind kind;
        std::uint64_t volumeEnd;  // VolumeSetup::endSector; 0: not known
        results::FileEntry entry;
        std::size_t maxBytes;
        std::size_t expectedLength;
        Status status;
        bool cut;
    };
    // In the last case the file would take sectors 300 to 319 but the volume ends at 310, which
    // leaves 10 sectors, 5120 bytes.
    const Case cases[] = {
        {"contiguous, longer than the bound", FileSystemKind::Exfat, 0, fileAt("a", 100000, 300), 4096, 4096,
         Status::Read, false},
        {"contiguous, bound inside a sector", FileSystemKind::Exfat, 0, fileAt("b", 5000, 300), 700, 700, Status::Read,
         false},
        {"contiguous, shorter than the bound", FileSystemKind::Exfat, 0, fileAt("c", 1500, 300), 4096, 1500,
         Status::Read, false},
        {"bound of several units", FileSystemKind::Exfat, 0, fileAt("d", 300000, 300), 100000, 100000, Status::Read,
         false},
        {"runs with a sparse cluster", FileSystemKind::Ntfs, 0, fileAt("e", 3500, 2000), 4096, 3500, Status::Read,
         false},
        {"resident", FileSystemKind::Ntfs, 0, fileAt("f", 5, 2002), 4096, 5, Status::Read, false},
        {"cut at the volume's end", FileSystemKind::Exfat, 310, fileAt("g", 20 * 512, 300), 1 << 20, 10 * 512,
         Status::DataEnds, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::VolumeSetup setup;
        setup.endSector = c.volumeEnd;
        const SaveVolume vol = volume(c.kind, setup);
        const FileHead head = readFileHead(*vol, c.entry, c.maxBytes);
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.cutAtVolumeEnd, c.cut);
        ASSERT_EQ(head.bytes.size(), c.expectedLength);
        Bytes saved = savedBytes(*vol, c.entry);
        // A save is not bounded by maxBytes: the first case saves 100000 bytes against a head of
        // 4096. The save is therefore cut to the head's length, and this check keeps resize from
        // padding a short one with zeros.
        ASSERT_GE(saved.size(), c.expectedLength);
        saved.resize(c.expectedLength);
        EXPECT_EQ(head.bytes, saved);
    }
}

TEST_F(FileHeadTest, AnUnreadableSectorEndsTheHeadWithWhatCameBefore) {
    fs::VolumeSetup setup;
    setup.byteLimit = 400 * 512;  // sectors from 400 on cannot be read
    const SaveVolume vol = volume(FileSystemKind::Exfat, setup);
    // Units of 64 sectors from 300: the one at 428 is refused.
    const FileHead head = readFileHead(*vol, fileAt("u", 200 * 512, 300), 1 << 20);
    // The file takes sectors 300 to 499. The units at 300 and 364 come back whole, although the
    // second runs to 427, past the limit at 400: what counts is where a unit starts. The head
    // keeps those 128 sectors, 65536 bytes.
    EXPECT_EQ(head.status, Status::ReadFailed);
    EXPECT_EQ(head.failedSector, 428u);
    EXPECT_EQ(head.bytes, expectedBytes(range(300, 128), 128 * 512));
}

TEST_F(FileHeadTest, NoDataAndCancel) {
    fs::VolumeSetup limited;
    // The limit lies below sector 2002, so the record itself cannot be read and the data is never
    // located: NoData, not ReadFailed.
    limited.byteLimit = 1000 * 512;
    const SaveVolume ntfs = volume(FileSystemKind::Ntfs, limited);
    // The record lies past what can be read: the volume has no data for it.
    const FileHead none = readFileHead(*ntfs, fileAt("n", 5, 2002), 4096);
    EXPECT_EQ(none.status, Status::NoData);
    EXPECT_TRUE(none.bytes.empty());

    // Opened without a limit, so the flag, set before the call, is what ends this read, before the
    // first bytes are taken.
    const SaveVolume exfat = volume(FileSystemKind::Exfat);
    std::atomic<bool> cancel{true};
    const FileHead cancelled = readFileHead(*exfat, fileAt("c", 100000, 300), 1 << 20, &cancel);
    EXPECT_EQ(cancelled.status, Status::Cancelled);
    EXPECT_TRUE(cancelled.bytes.empty());
}

}  // namespace
}  // namespace salvage::save
