#include "fs/ntfs/ntfs_record.h"

#include <gtest/gtest.h>

#include "fs/ntfs/ntfs_record_builder.h"

namespace salvage::fs::ntfs {
namespace {

using test::NtfsRecordBuilder;

TEST(NtfsFixups, RestoresSectorEnds) {
    NtfsRecordBuilder b;
    auto disk = b.onDisk();
    EXPECT_EQ(disk[510], 0x01);
    ASSERT_TRUE(applyFixups(disk));
    EXPECT_EQ(disk, b.fixed());
}

TEST(NtfsFixups, DamagedUpdateSequenceLeavesBytesUntouched) {
    struct Case {
        const char* what;
        std::uint16_t offset;
        std::uint16_t count;
    };
    const Case cases[] = {
        {"offset beyond the record", 1030, 3},
        {"sequence runs past the end", 1020, 3},
        {"count beyond the record", 48, 600},
        {"count of zero", 48, 0},
    };
    for (const Case& c : cases) {
        NtfsRecordBuilder b;
        b.put16(4, c.offset);
        b.put16(6, c.count);
        auto disk = b.onDisk();
        const auto before = disk;
        EXPECT_FALSE(applyFixups(disk)) << c.what;
        EXPECT_EQ(disk, before) << c.what;
    }
}

// A sector whose last two bytes are not the update sequence number was not
// written together with the rest of the record (a torn write): the record is
// refused and left as it was, whichever sector it is.
TEST(NtfsFixups, SectorNotEndingWithTheSequenceNumberIsRefused) {
    for (const std::size_t sectorEnd : {std::size_t{510}, std::size_t{1022}}) {
        for (const std::uint8_t byte : {std::uint8_t{0x00}, std::uint8_t{0x02}}) {
            NtfsRecordBuilder b;
            auto disk = b.onDisk();
            disk[sectorEnd] = byte;  // the number is 0x0001: low byte 0x01
            const auto before = disk;
            EXPECT_FALSE(applyFixups(disk)) << "sector end " << sectorEnd << " byte " << int{byte};
            EXPECT_EQ(disk, before);
        }
    }
}

TEST(NtfsFixups, EntriesBeyondTheGivenLengthAreNotApplied) {
    // A 4096-byte record's sequence (9 entries) read as 1024 bytes: only the
    // two sectors present are fixed.
    NtfsRecordBuilder b;
    b.put16(6, 9);
    auto disk = b.onDisk();
    ASSERT_TRUE(applyFixups(disk));
    EXPECT_EQ(disk[510], 0xA2);
    EXPECT_EQ(disk[1023], 0xB1);
}

TEST(NtfsAttributes, WalkStopsAtBadLengths) {
    for (const std::uint32_t badLength : {0u, 1025u, 0xFFFFFFF0u}) {
        NtfsRecordBuilder b;
        b.fileName(kNameSpaceWin32, u"first", 5).fileName(kNameSpaceDos, u"SECOND", 5);
        b.put32(56 + 4, badLength);  // the first attribute's length
        int seen = 0;
        forEachAttribute(b.fixed(), [&](const AttributeView&) { return ++seen, true; });
        EXPECT_EQ(seen, 0) << badLength;
        EXPECT_FALSE(findFileNameAttribute(b.fixed(), kNameSpaceDos)) << badLength;
    }
}

TEST(NtfsAttributes, WalkStopsAtFirstOffsetPastTheRecord) {
    NtfsRecordBuilder b;
    b.fileName(kNameSpaceWin32, u"a", 5);
    b.put16(20, 1023);
    int seen = 0;
    forEachAttribute(b.fixed(), [&](const AttributeView&) { return ++seen, true; });
    EXPECT_EQ(seen, 0);
}

TEST(NtfsAttributes, NameRunningPastTheRecordIsSkipped) {
    NtfsRecordBuilder b;
    b.fileName(kNameSpaceWin32, u"abc", 5);
    b.put16(56 + 20, 900);        // value at 956
    b.raw()[956 + 65] = kNameSpaceWin32;
    b.raw()[956 + 64] = 10;  // ten units from 1022 pass the end of the record
    EXPECT_FALSE(findFileNameAttribute(b.fixed(), kNameSpaceWin32));
}

// The parent reference is a record number of 48 bits followed by a sequence
// number, which is not part of it.
TEST(NtfsFileName, ParentIsTheWholeRecordNumberWithoutItsSequence) {
    NtfsRecordBuilder b(3);
    b.fileName(kNameSpaceWin32, u"far", (std::uint64_t{1} << 32) + 7);
    const auto name = recordNameFromBytes(b.fixed(), kNameSpaceWin32);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->parent, (std::uint64_t{1} << 32) + 7);
}

TEST(NtfsFileName, NameSpacesAreSearchedSeparately) {
    NtfsRecordBuilder b(3);
    b.fileName(kNameSpaceDos, u"LONGNA~1", 7, 111).fileName(kNameSpaceWin32, u"Long name", 7, 222);
    const auto win32 = recordNameFromBytes(b.fixed(), kNameSpaceWin32);
    ASSERT_TRUE(win32);
    EXPECT_EQ(win32->name, "Long name");
    EXPECT_EQ(win32->parent, 7u);
    EXPECT_EQ(win32->creationTime, 222u);
    const auto dos = recordNameFromBytes(b.fixed(), kNameSpaceDos);
    ASSERT_TRUE(dos);
    EXPECT_EQ(dos->name, "LONGNA~1");
    EXPECT_FALSE(recordNameFromBytes(b.fixed(), kNameSpacePosix));
}

TEST(NtfsFileName, ScanNamesDirectoriesOnly) {
    NtfsRecordBuilder file(1);
    file.fileName(kNameSpaceWin32, u"report.doc", 5, 9);
    const auto r = recordNameFromBytes(file.fixed(), kNameSpaceWin32);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "");
    EXPECT_EQ(r->parent, 5u);

    NtfsRecordBuilder deletedDir(2);
    deletedDir.fileName(kNameSpaceWin32, u"Old", 40);
    EXPECT_EQ(recordNameFromBytes(deletedDir.fixed(), kNameSpaceWin32)->name, "Old");
}

TEST(NtfsFileName, ListingCleansNames) {
    struct Case {
        const char* what;
        std::u16string stored;
        std::string shown;
    };
    const Case cases[] = {
        {"tab becomes a space", u"a\tb.txt", "a b.txt"},
        {"path characters removed", u"a:b?c", "abc"},
        {"all nine removed", u"x\"\\/?*<>|:y.z", "xy.z"},
        {"spaces trimmed", u"  padded.txt  ", "padded.txt"},
        {"unicode kept", u"\u00e9t\u00e9 \u65e5\u672c.jpg", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.jpg"},
        {"surrogate pair", u"\U0001F600.png", "\xf0\x9f\x98\x80.png"},
    };
    for (const Case& c : cases) {
        NtfsRecordBuilder b(1);
        b.fileName(kNameSpaceWin32, c.stored, 5, 77);
        const auto r = readFileNameAttribute(b.fixed(), kNameSpaceWin32, true);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->name, c.shown) << c.what;
        EXPECT_EQ(r->creationTime, 77u) << c.what;
    }
}

TEST(NtfsFileName, FileNamesOnlyWhenAsked) {
    NtfsRecordBuilder b(1);
    b.fileName(kNameSpaceWin32, u"a.txt", 5, 77);
    const auto r = readFileNameAttribute(b.fixed(), kNameSpaceWin32, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "");
    EXPECT_FALSE(r->creationTime);
    EXPECT_EQ(r->parent, 5u);
}

TEST(NtfsFileName, LostExtensionRepairedFromLowBytes) {
    // U+4E2E has the low byte '.', so the low bytes spell "ab.cd".
    NtfsRecordBuilder b(1);
    b.fileName(kNameSpaceWin32, u"ab\u4E2Ecd", 5);
    EXPECT_EQ(readFileNameAttribute(b.fixed(), kNameSpaceWin32, true)->name, "ab.cd");
    // Directories keep their names as they are.
    NtfsRecordBuilder dir(3);
    dir.fileName(kNameSpaceWin32, u"ab\u4E2Ecd", 5);
    EXPECT_EQ(readFileNameAttribute(dir.fixed(), kNameSpaceWin32, true)->name, "ab\xe4\xb8\xae" "cd");
}

TEST(NtfsDataSize, ResidentNonResidentAndFallback) {
    NtfsRecordBuilder resident(1);
    resident.fileName(kNameSpaceWin32, u"small.txt", 5).residentData("hello");
    EXPECT_EQ(readDataSize(resident.fixed(), "small.txt"), 5u);

    NtfsRecordBuilder big(1);
    big.fileName(kNameSpaceWin32, u"big.bin", 5).residentData("x", 4).nonResident(0x80, 123456, {0x11, 0x05, 0x20});
    EXPECT_EQ(readDataSize(big.fixed(), "big.bin"), 123456u);  // the named stream is passed over

    NtfsRecordBuilder none(1);
    none.fileName(kNameSpaceWin32, u"nodata", 5);
    EXPECT_FALSE(readDataSize(none.fixed(), "nodata"));
}

TEST(NtfsDataSize, ZeroSizeTakesTheFileNameAllocatedSizeExceptForSystemFiles) {
    NtfsRecordBuilder b(1);
    b.fileName(kNameSpaceWin32, u"x", 5).residentData("");
    b.put64(56 + 24 + 40, 4096);  // allocated size in the file-name value
    b.put64(216, 0x0070007000700070ull);  // byte 216 of this layout is no size
    EXPECT_EQ(readDataSize(b.fixed(), "x"), 4096u);
    EXPECT_EQ(readDataSize(b.fixed(), "$Secure"), 0u);
}

TEST(NtfsMftMirr, ClusterSizeFromMirrorSize) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t spc;
        std::optional<std::uint32_t> corrected;
    };
    const Case cases[] = {
        {4096, 16, 8u},          // four records: clusters of at most 8 sectors
        {4096, 8, std::nullopt},
        {4096, 1, std::nullopt},  // a 512-byte-cluster volume keeps its size
        {512, 8, std::nullopt},
        {65536, 8, 128u},
        {65536, 128, std::nullopt},
        {244 * 512, 8, 4096u},
    };
    for (const Case& c : cases) EXPECT_EQ(clusterSizeFromMftMirr(c.bytes, c.spc), c.corrected) << c.bytes << " " << c.spc;
}

}  // namespace
}  // namespace salvage::fs::ntfs
