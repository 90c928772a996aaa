// The NTFS Basic scan on small MFTs built record by record: which file-name
// attribute a record is taken by, slots past the end of the device, and an
// MFT whose runs are named by a non-resident attribute list.

#include "fs/ntfs/ntfs_basic_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/ntfs_record_builder.h"
#include "platform/device_registry.h"
#include "storage/sector_reader.h"
#include "support/test_support.h"

namespace salvage::fs::ntfs {
namespace {

using test::NtfsRecordBuilder;

// Clusters of 8 sectors from sector 0; the MFT starts at cluster 2.
constexpr std::uint32_t kSpc = 8;
constexpr std::uint64_t kMftSector = 16;
constexpr std::uint8_t kDos = kNameSpaceDos, kWin32 = kNameSpaceWin32, kBoth = kNameSpaceWin32AndDos,
                       kPosix = kNameSpacePosix;

class NtfsScanImage : public ::testing::Test {
protected:
    platform::DeviceRegistry registry{"/nonexistent-sysfs", "/dev", false};
    storage::SectorReader reader{registry};
    test::TempDir dir;
    std::vector<std::uint8_t> image;
    VectorRecordSink sink;
    ScanProgress progress;
    MftRunList runList;

    void put(std::uint64_t sector, const NtfsRecordBuilder& record) {
        const auto bytes = record.onDisk();
        if (image.size() < sector * 512 + bytes.size()) image.resize(sector * 512 + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    }
    void putRecord(std::uint64_t number, const NtfsRecordBuilder& record) { put(kMftSector + 2 * number, record); }
    // Record 0: the MFT's own data in the runs given.
    void putMft(const std::vector<std::uint8_t>& runs) {
        NtfsRecordBuilder mft;
        mft.fileName(kBoth, u"$MFT", 5).nonResident(kAttrData, 0, runs);
        putRecord(0, mft);
    }

    NtfsScanResult scan() {
        const std::string path = dir.file("ntfs.img");
        test::writeFile(path, image);
        NtfsGeometry params;
        params.Cluster0Start = 0;
        params.mftStart = kMftSector;
        params.SPC = kSpc;
        return scanNtfsBasic(VolumeReader{reader.openDevice(path)}, params, runList, sink, progress);
    }
    std::map<std::uint64_t, results::EntryRecord> entriesByRecord() const {
        std::map<std::uint64_t, results::EntryRecord> out;
        for (const auto& e : sink.entries) out[(e.sector - kMftSector) / 2] = e;
        return out;
    }
};

TEST_F(NtfsScanImage, TakesTheFileNameOfTheFirstNameSpaceInOrder) {
    struct Name {
        std::uint8_t space;
        std::uint64_t parent;
    };
    struct Case {
        const char* what;
        std::vector<Name> names;
        std::uint64_t expectedParent;  // 0: the record gives no entry
        void (*damage)(NtfsRecordBuilder&) = nullptr;
    };
    // The first attribute of a record starts at byte 56.
    const std::vector<Case> cases = {
        {"Win32 after DOS", {{kDos, 11}, {kWin32, 12}}, 12},
        {"POSIX alone", {{kPosix, 21}}, 21},
        {"Win32 & DOS before DOS", {{kDos, 31}, {kBoth, 32}}, 32},
        {"DOS before POSIX", {{kPosix, 41}, {kDos, 42}}, 42},
        {"a Win32 name whose value lies beyond the record is passed over",
         {{kWin32, 51}, {kDos, 52}},
         52,
         [](NtfsRecordBuilder& r) { r.put16(56 + 20, 1000); }},
        {"a named file-name attribute is passed over",
         {{kWin32, 61}, {kDos, 62}},
         62,
         [](NtfsRecordBuilder& r) { r.raw()[56 + 9] = 1; }},
        {"the first of two Win32 names", {{kWin32, 71}, {kWin32, 72}}, 71},
        {"an unknown name space only", {{7, 81}}, 0},
        // All 48 bits of the parent's record number count; the sequence
        // number above them does not.
        {"a parent record number past 32 bits", {{kWin32, 0x0000123400000009ull}}, 0x0000123400000009ull},
    };
    putMft({0x11, 0x04, 0x02});  // 4 clusters: 16 records
    for (std::size_t i = 0; i < cases.size(); ++i) {
        NtfsRecordBuilder record;
        for (const Name& n : cases[i].names)
            record.fileName(n.space, u"name.txt", n.parent, n.parent * 1000ull + 1, 0, n.parent * 1000ull);
        if (cases[i].damage) cases[i].damage(record);
        putRecord(1 + i, record);
    }
    NtfsRecordBuilder folder(3);  // a live directory
    folder.fileName(kDos, u"PROGRA~1", 91).fileName(kWin32, u"Program Files", 92);
    putRecord(1 + cases.size(), folder);

    const NtfsScanResult result = scan();
    EXPECT_EQ(result.totalSectors, 32u);
    const auto entries = entriesByRecord();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto it = entries.find(1 + i);
        if (cases[i].expectedParent == 0) {
            EXPECT_EQ(it, entries.end());
            continue;
        }
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->second.parent, cases[i].expectedParent);
        EXPECT_EQ(it->second.modified, FileTime::windowsTime(cases[i].expectedParent * 1000ull));
        EXPECT_FALSE(it->second.deleted);
    }
    ASSERT_EQ(sink.dirs.size(), 1u);
    EXPECT_EQ(sink.dirs[0].Name, "Program Files");
    EXPECT_EQ(sink.dirs[0].parent, 92u);
    EXPECT_EQ(sink.dirs[0].self, 1 + cases.size());
    EXPECT_EQ(progress.fileCount.load(), sink.entries.size());
    EXPECT_EQ(progress.folderCount.load(), 1u);
}

// A file's and a folder's time is the modification time of the standard
// information attribute; only a record without a whole one of those falls
// back on the chosen file name's modification time. Creation times never
// count.
TEST_F(NtfsScanImage, TimesAreTheStandardInformationModificationTime) {
    constexpr std::uint64_t kSiModified = 133491969061234567ull, kFnModified = 133000000000000000ull;
    struct Case {
        const char* what;
        void (*build)(NtfsRecordBuilder&);
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"standard information first",
         [](NtfsRecordBuilder& r) {
             r.standardInformation(1, kSiModified).fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified);
         },
         kSiModified},
        {"the newer layout of 72 bytes",
         [](NtfsRecordBuilder& r) {
             r.standardInformation(1, kSiModified, 72).fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified);
         },
         kSiModified},
        {"no standard information", [](NtfsRecordBuilder& r) { r.fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified); },
         kFnModified},
        {"a value too short to hold the time",
         [](NtfsRecordBuilder& r) {
             r.standardInformation(1, kSiModified, 8).fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified);
         },
         kFnModified},
        {"a value that starts past its attribute",
         [](NtfsRecordBuilder& r) {
             r.standardInformation(1, kSiModified).fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified);
             r.put16(56 + 20, 200);
         },
         kFnModified},
        {"a non-resident one",
         [](NtfsRecordBuilder& r) {
             r.standardInformation(1, kSiModified).fileName(kWin32, u"a.txt", 5, 2, 0, kFnModified);
             r.raw()[56 + 8] = 1;
         },
         kFnModified},
    };
    putMft({0x11, 0x04, 0x02});  // 4 clusters: 16 records
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        NtfsRecordBuilder file;
        cases[i].build(file);
        putRecord(1 + i, file);
    }
    NtfsRecordBuilder folder(3);
    folder.standardInformation(1, kSiModified).fileName(kWin32, u"Folder", 5, 2, 0, kFnModified);
    putRecord(1 + std::size(cases), folder);

    scan();
    const auto entries = entriesByRecord();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto it = entries.find(1 + i);
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->second.modified, FileTime::windowsTime(cases[i].expected));
    }
    ASSERT_EQ(sink.dirs.size(), 1u);
    EXPECT_EQ(sink.dirs[0].date, kSiModified);
    EXPECT_EQ(sink.dirs[0].time, 0u);
}

TEST_F(NtfsScanImage, SlotsPastTheEndOfTheDeviceAreEmpty) {
    // The MFT's run claims 1600 records; the image ends after record 1099,
    // inside the second 1 MiB read, whose buffer the first read filled.
    putMft({0x12, 0x90, 0x01, 0x02});  // 400 clusters
    constexpr std::uint64_t kRecords = 1100;
    for (std::uint64_t n = 1; n < kRecords; ++n) {
        NtfsRecordBuilder record;
        record.fileName(kWin32, u"file.bin", 5, n);
        putRecord(n, record);
    }
    const NtfsScanResult result = scan();
    EXPECT_EQ(result.totalSectors, 3200u);
    EXPECT_EQ(progress.currentSector.load(), 3200u);
    ASSERT_EQ(sink.entries.size(), kRecords);  // $MFT and the 1099 files, nothing more
    for (const auto& e : sink.entries) EXPECT_LT(e.sector, kMftSector + 2 * kRecords);
}

// Run lengths are read from the disk: a run list that claims far more than
// the device holds, or a sparse run of that size, is counted through, not
// read chunk by chunk (which would not end).
TEST_F(NtfsScanImage, RunsClaimingMoreThanTheDeviceHoldsEndAtItsEnd) {
    // 2^40 clusters from cluster 2, then a sparse run of 2^40 clusters.
    putMft({0x16, 0, 0, 0, 0, 0, 0x01, 0x02, 0x06, 0, 0, 0, 0, 0, 0x01});
    NtfsRecordBuilder file;
    file.fileName(kWin32, u"real.txt", 5);
    putRecord(3, file);
    const NtfsScanResult result = scan();
    constexpr std::uint64_t kRunSectors = (std::uint64_t{1} << 40) * kSpc;
    EXPECT_EQ(result.totalSectors, 2 * kRunSectors);
    EXPECT_EQ(progress.currentSector.load(), 2 * kRunSectors);
    ASSERT_EQ(sink.entries.size(), 2u);  // $MFT and real.txt
    EXPECT_EQ(sink.entries[1].sector, kMftSector + 6);
}

TEST_F(NtfsScanImage, RunsNamedByANonResidentAttributeList) {
    // Record 0 holds the first runs of the MFT's data and an attribute list
    // stored in cluster 0x40; the list names record 0 and extension record 3,
    // which holds the rest. The data entries lie in the list's second sector.
    std::vector<std::uint8_t> list(4096, 0);
    auto entry = [&](std::size_t at, std::uint32_t type, std::uint32_t record) {
        list[at] = static_cast<std::uint8_t>(type);
        list[at + 4] = 32;
        list[at + 16] = static_cast<std::uint8_t>(record);
    };
    for (std::size_t i = 0; i < 20; ++i) entry(32 * i, 0x10, 0);  // standard information entries
    entry(640, kAttrData, 0);
    entry(672, kAttrData, 3);
    image.assign(0x41 * kSpc * 512, 0);
    std::copy(list.begin(), list.end(), image.begin() + 0x40 * kSpc * 512);

    NtfsRecordBuilder mft;
    mft.fileName(kBoth, u"$MFT", 5)
        .nonResident(kAttrAttributeList, list.size(), {0x11, 0x01, 0x40})
        .nonResident(kAttrData, 0, {0x11, 0x02, 0x02});  // records 0 to 7
    putRecord(0, mft);
    NtfsRecordBuilder extension;
    extension.nonResident(kAttrData, 0, {0x11, 0x02, 0x10});  // records 8 to 15 at sector 128
    putRecord(3, extension);
    NtfsRecordBuilder file;
    file.fileName(kWin32, u"far.txt", 99);
    put(128 + 2, file);  // record 9

    const NtfsScanResult result = scan();
    const std::vector<MftRun> expected = {{16, 16}, {128, 16}};
    EXPECT_EQ(runList.runs(), expected);
    EXPECT_EQ(result.totalSectors, 32u);
    EXPECT_EQ(runList.mftRecordSector(9), 130u);
    const auto far = std::find_if(sink.entries.begin(), sink.entries.end(),
                                  [](const results::EntryRecord& e) { return e.sector == 130; });
    ASSERT_NE(far, sink.entries.end());
    EXPECT_EQ(far->parent, 99u);
}

}  // namespace
}  // namespace salvage::fs::ntfs
