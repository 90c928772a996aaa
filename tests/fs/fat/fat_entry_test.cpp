#include "fs/fat/fat_entry.h"

#include <gtest/gtest.h>

#include "fs/fat/fat_datetime.h"
#include "fs/fat/fat_test_builders.h"

namespace salvage::fs {
namespace {

using namespace salvage::fs::test;

const EntryFilter kFiles{.foldersOnly = false, .filesOnly = true, .byteLimit = 1ull << 40};
const EntryFilter kFolders{.foldersOnly = true, .filesOnly = false, .byteLimit = 1ull << 40};

DecodedEntry decodeOne(const std::vector<Entry>& entries, const EntryFilter& filter = kFiles) {
    auto sectors = layEntries(entries, 1);
    return decodeFatEntry(SectorSpan(sectors[0]), static_cast<unsigned>(entries.size() - 1), 100, filter);
}

TEST(FatEntryDecode, AttributeTable) {
    struct Case {
        std::uint8_t attr;
        bool filesListed;
        bool foldersListed;
    };
    // Files: any mix of read-only, hidden, system and archive, none at all
    // included; never the volume label, a folder or the two reserved bits.
    const Case cases[] = {
        {0x20, true, false},  {0x01, true, false},  {0x02, true, false},  {0x03, true, false},
        {0x21, true, false},  {0x22, true, false},  {0x23, true, false},  {0x26, true, false},
        {0x27, true, false},  {0x00, true, false},  {0x04, true, false},  {0x08, false, false},
        {0x28, false, false}, {0x10, false, true},  {0x12, false, true},  {0x30, false, false},
        {0x0F, false, false}, {0x40, false, false}, {0x60, false, false}, {0xA0, false, false},
    };
    for (const auto& c : cases) {
        const auto entry = shortEntry("FILE    TXT", c.attr, 5, 10);
        EXPECT_EQ(decodeOne({entry}, kFiles).entry.has_value(), c.filesListed) << int(c.attr);
        EXPECT_EQ(decodeOne({entry}, kFolders).entry.has_value(), c.foldersListed) << int(c.attr);
    }
}

TEST(FatEntryDecode, DecodesAllFields) {
    const auto r = decodeOne({shortEntry("README  TXT", 0x20, 0x0003'0010, 1234, fatDate(2019, 2, 3), fatTime(4, 5, 6))});
    ASSERT_TRUE(r.entry);
    EXPECT_FALSE(r.endOfDirectory);
    EXPECT_EQ(r.entry->displayName, "README.TXT");
    EXPECT_EQ(r.entry->shortName, "README.TXT");
    EXPECT_EQ(r.entry->firstCluster, 0x0003'0010u);
    EXPECT_EQ(r.entry->storedHighHalf(), 3);
    EXPECT_EQ(r.entry->size, 1234u);
    EXPECT_EQ(formatFatDate(r.entry->date), "03-FEB-2019");
    EXPECT_EQ(formatFatTime(r.entry->time), "04:05:06");
    EXPECT_FALSE(r.entry->deleted);
}

// Byte 12 marks an 8.3 base (0x08) or extension (0x10) written in lower
// case; the stored name keeps the raw bytes, and a long name wins.
TEST(FatEntryDecode, LowerCaseFlagsOfShortNames) {
    struct Case {
        const char* name11;
        std::uint8_t flags;
        bool deleted;
        const char* display;
        const char* stored;
    };
    const Case cases[] = {
        {"EMPTY   TXT", 0x18, false, "empty.txt", "EMPTY.TXT"},
        {"README  TXT", 0x10, false, "README.txt", "README.TXT"},
        {"PHOTO   JPG", 0x08, false, "photo.JPG", "PHOTO.JPG"},
        {"NOTES   TXT", 0x00, false, "NOTES.TXT", "NOTES.TXT"},
        {"NOEXT      ", 0x18, false, "noext", "NOEXT"},
        {"NOTES   TXT", 0x18, true, "_otes.txt", "_OTES.TXT"},
    };
    for (const auto& c : cases) {
        Entry e = c.deleted ? deletedShortEntry(c.name11, 0x20, 5, 10) : shortEntry(c.name11, 0x20, 5, 10);
        e[12] = c.flags;
        const auto r = decodeOne({e});
        ASSERT_TRUE(r.entry) << c.name11;
        EXPECT_EQ(r.entry->displayName, c.display) << c.name11;
        EXPECT_EQ(r.entry->shortName, c.stored) << c.name11;
    }
    Entry withLongName = shortEntry("MIXEDC~1TXT", 0x20, 5, 10);
    withLongName[12] = 0x18;
    const auto r = decodeOne(concat(longNameEntries(u"MixedCase.txt"), {withLongName}));
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName, "MixedCase.txt");
}

TEST(FatEntryDecode, EndOfDirectoryAndDotEntries) {
    auto sectors = layEntries({shortEntry(".          ", 0x10, 5, 0), shortEntry("..         ", 0x10, 0, 0)}, 1);
    EXPECT_FALSE(decodeFatEntry(SectorSpan(sectors[0]), 0, 0, kFolders).entry);
    EXPECT_FALSE(decodeFatEntry(SectorSpan(sectors[0]), 1, 0, kFolders).entry);
    const auto end = decodeFatEntry(SectorSpan(sectors[0]), 2, 0, kFiles);
    EXPECT_TRUE(end.endOfDirectory);
    EXPECT_FALSE(end.entry);
}

TEST(FatEntryDecode, ShortNameRules) {
    struct Case {
        const char* name11;
        const char* expected;  // nullptr: not usable
    };
    const Case cases[] = {
        {"NOEXT      ", "NOEXT"},
        {"DATA    001", nullptr},     // digits-only extension
        {"DATA    1A ", "DATA.1A"},   // digits and letters are fine
        {"DA*A    TXT", nullptr},     // forbidden character
        {"DATA    T-T", nullptr},     // extension must be letters and digits
        {"A B     TXT", "AB.TXT"},    // spaces are dropped
        {"\x01" "BC     TXT", nullptr},
        {"CAF\xC9    TXT", nullptr},  // 8-bit characters are refused
        {"\x80" "UR     TXT", "\xE2\x82\xAC" "UR.TXT"},  // 0x80 is the euro sign in the code page
    };
    for (const auto& c : cases) {
        const auto r = decodeOne({shortEntry(c.name11, 0x20, 5, 10)});
        if (!c.expected) {
            EXPECT_FALSE(r.entry) << c.name11;
        } else {
            ASSERT_TRUE(r.entry) << c.name11;
            EXPECT_EQ(r.entry->shortName, c.expected);
        }
    }
}

TEST(FatEntryDecode, EightBitAliasIsKeptWhenALongNameStandsInFront) {
    // naïve café.txt: the alias holds an 8-bit letter of the code page.
    const Entry alias = shortEntry("NA\xCFVEC~1TXT", 0x20, 5, 3000);
    EXPECT_FALSE(decodeOne({alias}).entry);
    const auto r = decodeOne(concat(longNameEntries(u"na\u00EFve caf\u00E9.txt"), {alias}));
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName, "na\xC3\xAFve caf\xC3\xA9.txt");
    EXPECT_EQ(r.entry->shortName, "NA\xC3\x8FVEC~1.TXT");
    // Control characters and forbidden punctuation still refuse it.
    EXPECT_FALSE(decodeOne(concat(longNameEntries(u"a.txt"), {shortEntry("A*      TXT", 0x20, 5, 1)})).entry);
}

TEST(FatEntryDecode, DateAndTimeValidity) {
    struct Case {
        std::uint16_t date, time;
        bool usable;
    };
    const Case cases[] = {
        {fatDate(2020, 13, 1), fatTime(1, 1, 1), false},  // month 13
        {fatDate(2020, 0, 1), fatTime(1, 1, 1), false},
        {fatDate(2020, 1, 0), fatTime(1, 1, 1), false},   // day 0
        {fatDate(2107, 1, 1), fatTime(1, 1, 1), false},   // in the future
        {0, 0, true},                                     // zero date: today
        {fatDate(2020, 1, 1), fatTime(24, 59, 58), true},
        {fatDate(2020, 1, 1), static_cast<std::uint16_t>(25 << 11), false},
        {fatDate(2020, 1, 1), static_cast<std::uint16_t>(61 << 5), false},
        {fatDate(2020, 1, 1), static_cast<std::uint16_t>(31), false},  // 62 seconds
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeOne({shortEntry("A       TXT", 0x20, 5, 1, c.date, c.time)}).entry.has_value(), c.usable)
            << c.date << " " << c.time;
}

TEST(FatEntryDecode, FilesOnlyRespectsByteLimit) {
    EntryFilter filter = kFiles;
    filter.byteLimit = 4096;
    EXPECT_TRUE(decodeOne({shortEntry("A       TXT", 0x20, 5, 4096)}, filter).entry);
    EXPECT_FALSE(decodeOne({shortEntry("A       TXT", 0x20, 5, 4097)}, filter).entry);
    filter.byteLimit = 1ull << 32;  // not checked from 2^32 on
    EXPECT_TRUE(decodeOne({shortEntry("A       TXT", 0x20, 5, 0xFFFFFFFF)}, filter).entry);
}

TEST(FatEntryDecode, DeletedFileKeepsLongName) {
    const auto entries = concat(longNameEntries(u"report.txt", true), {deletedShortEntry("REPORT  TXT", 0x20, 9, 100)});
    const auto r = decodeOne(entries);
    ASSERT_TRUE(r.entry);
    EXPECT_TRUE(r.entry->deleted);
    EXPECT_EQ(r.entry->displayName, "report.txt");
    EXPECT_EQ(r.entry->shortName, "_EPORT.TXT");
}

TEST(FatEntryDecode, LongNameExtensionRule) {
    struct Case {
        std::u16string longName;
        const char* name11;
        const char* expected;
    };
    const Case cases[] = {
        {u"photo.jpeg", "PHOTO~1 JPG", "photo.jpg"},
        {u"readme", "README  TXT", "readme.TXT"},
        {u"report.docx", "REPORT~1DOC", "report.docx"},
        {u"page.html", "PAGE~1  HTM", "page.html"},
        {u"Makefile", "MAKEFILE   ", "Makefile"},
        {u"archive.tar.gz", "ARCHIV~1GZ ", "archive.tar.gz"},
        {u"Résumé final.pdf", "RSUMFI~1PDF", "Résumé final.pdf"},
    };
    for (const auto& c : cases) {
        const auto r = decodeOne(concat(longNameEntries(c.longName), {shortEntry(c.name11, 0x20, 5, 1)}));
        ASSERT_TRUE(r.entry) << c.expected;
        EXPECT_EQ(r.entry->displayName, c.expected);
    }
}

TEST(FatEntryDecode, LongNameStartingInPreviousSector) {
    // 14 filler files, then a 3-part long name whose first two parts end sector 0.
    std::vector<Entry> entries;
    for (int i = 0; i < 14; ++i) entries.push_back(shortEntry("FILL" + std::to_string(10 + i) + "  TXT", 0x20, 5, 1));
    const std::u16string name = u"a long name that needs three parts.txt";
    entries = concat(entries, longNameEntries(name));
    entries.push_back(shortEntry("ALONGN~1TXT", 0x20, 7, 1));
    auto sectors = layEntries(entries, 2);
    const unsigned index = static_cast<unsigned>(entries.size() - 1 - 16);
    ASSERT_EQ(index, 1u);
    SectorFetch fetch = [&](std::uint64_t number, std::span<std::uint8_t, 512> out) {
        if (number != 41) return false;
        std::copy(sectors[0].begin(), sectors[0].end(), out.begin());
        return true;
    };
    const auto r = decodeFatEntry(SectorSpan(sectors[1]), index, 42, kFiles, fetch);
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName, "a long name that needs three parts.txt");

    // Without the earlier sector only the part in this sector is found.
    const auto cut = decodeFatEntry(SectorSpan(sectors[1]), index, 42, kFiles);
    ASSERT_TRUE(cut.entry);
    EXPECT_EQ(cut.entry->displayName, "a long name t.TXT");  // first part only, alias extension added
}

TEST(FatEntryDecode, LongNameWalkIsBounded) {
    // A sector full of deleted, empty long-name parts before the entry: the
    // walk stops after 20 parts instead of reading back to sector 0.
    Entry emptyPart{};
    emptyPart[0] = 0xE5;
    emptyPart[11] = 0x0F;
    std::fill(emptyPart.begin() + 1, emptyPart.begin() + 11, 0xFF);
    std::vector<Entry> entries(15, emptyPart);
    entries.push_back(shortEntry("A       TXT", 0x20, 5, 1));
    auto sectors = layEntries(entries, 1);
    Sector filler{};
    for (std::size_t i = 0; i < 16; ++i) std::copy(emptyPart.begin(), emptyPart.end(), filler.begin() + i * 32);
    int reads = 0;
    SectorFetch fetch = [&](std::uint64_t, std::span<std::uint8_t, 512> out) {
        ++reads;
        std::copy(filler.begin(), filler.end(), out.begin());
        return true;
    };
    const auto r = decodeFatEntry(SectorSpan(sectors[0]), 15, 1000, kFiles, fetch);
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName, "A.TXT");
    EXPECT_LE(reads, 1);
}

TEST(FatEntryDecode, LongNameCappedAt256Units) {
    std::u16string longName(300, u'x');
    const auto parts = longNameEntries(longName);  // 24 parts: more than a real name has
    std::vector<Entry> entries = concat(parts, {shortEntry("XXXXXX~1   ", 0x20, 5, 1)});
    auto sectors = layEntries(entries, 2);
    SectorFetch fetch = [&](std::uint64_t number, std::span<std::uint8_t, 512> out) {
        if (number != 9) return false;
        std::copy(sectors[0].begin(), sectors[0].end(), out.begin());
        return true;
    };
    const auto r = decodeFatEntry(SectorSpan(sectors[1]), static_cast<unsigned>(entries.size() - 17), 10, kFiles, fetch);
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName.size(), 256u);
}

TEST(FatEntryDecode, Utf16SurrogatesBecomeUtf8) {
    const auto r = decodeOne(concat(longNameEntries(u"\U0001F600 smile.txt"), {shortEntry("SMILE~1 TXT", 0x20, 5, 1)}));
    ASSERT_TRUE(r.entry);
    EXPECT_EQ(r.entry->displayName, "\xF0\x9F\x98\x80 smile.txt");
}

}  // namespace
}  // namespace salvage::fs
