// The three readers of the definition files: the Photo lists, the extension
// list of the Video and signature screen, and the checked records of a scan.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/signature/definitions/checked_definitions.h"
#include "search/signature/definitions/extension_list.h"
#include "search/signature/definitions/photo_definitions.h"
#include "support/test_support.h"

namespace salvage::search::signature {
namespace {

std::string record(const std::string& extension, const std::string& header, const std::string& offset = "1",
                   const std::string& description = "Some type", const std::string& size = "1000") {
    return "Extension : " + extension + "\nMaximum Size : " + size + "\nHeader : " + header +
           "\nHeader Offset : " + offset + "\nFooter : -\nDescription : " + description + "\n";
}

std::vector<std::string> extensions(const DefinitionList& list) {
    std::vector<std::string> out;
    for (const FileType1& t : list.records) out.push_back(t.extension);
    return out;
}

void writeText(const std::string& path, const std::string& text) {
    test::writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

using Strings = std::vector<std::string>;

TEST(PhotoDefinitions, PassChoosesTheListAndOffsetsAreKeptOnce) {
    SignatureDefinitions definitions;
    std::istringstream general(record(".JPG", "FFD8FFE0") + record(".JPG", "FFD8FFE1") +
                               record(".AVI", "415649204C495354", "9") + record(".PNG", "89504E47"));
    const DefinitionLoad load = loadPhotoDefinitions(general, "QMTExt2.dll", PhotoPass::General, definitions);
    EXPECT_TRUE(load.opened);
    EXPECT_TRUE(load.refusals.empty());
    EXPECT_EQ(extensions(definitions.photoGeneral), (Strings{".JPG", ".JPG", ".AVI", ".PNG"}));
    EXPECT_EQ(definitions.photoGeneral.offsets, (std::vector<std::int32_t>{1, 9}));
    EXPECT_TRUE(definitions.photoThorough.empty());

    std::istringstream thorough(record(".bmp", "000000003600000028000000", "7"));
    loadPhotoDefinitions(thorough, "QMTExt2Adv.dll", PhotoPass::Advance, definitions);
    EXPECT_EQ(extensions(definitions.photoThorough), (Strings{".bmp"}));  // as written
    EXPECT_EQ(definitions.photoThorough.offsets, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(definitions.photoGeneral.records.size(), 4u);
    EXPECT_TRUE(definitions.videoSignature.empty());
}

TEST(PhotoDefinitions, RefusedRecordsAreNamedAndTheRestStillLoad) {
    SignatureDefinitions definitions;
    // A bad header on line 9, an offset past the sector on line 16, and a
    // record cut short after two lines at line 25.
    std::istringstream in(record(".JPG", "FFD8FFE0") + record(".GIF", "4749463Z") + record(".PNG", "89504E47", "511") +
                          record(".TIF", "49492A00") + "Extension : .BMP\nMaximum Size : 5\n");
    const DefinitionLoad load = loadPhotoDefinitions(in, "QMTExt2.dll", PhotoPass::General, definitions);
    EXPECT_TRUE(load.opened);
    EXPECT_EQ(extensions(definitions.photoGeneral), (Strings{".JPG", ".TIF"}));
    ASSERT_EQ(load.refusals.size(), 3u);
    EXPECT_EQ(load.refusals[0],
              "QMTExt2.dll, line 9: header \"4749463Z\" holds \"Z\", which is not a hexadecimal digit");
    EXPECT_EQ(load.refusals[1],
              "QMTExt2.dll, line 16: header of 4 bytes at offset 511 runs past byte 512 of the sector");
    EXPECT_EQ(load.refusals[2], "QMTExt2.dll, line 25: the record is cut short by the end of the file (2 of 6 lines)");
}

TEST(PhotoDefinitions, ALineMissingInTheMiddleShiftsTheFollowingRecords) {
    // Records are six lines wherever they stand: one line too few moves every
    // later record by a line, and the reader says where it stopped making sense.
    std::string first = record(".JPG", "FFD8FFE0");
    first.erase(first.find("Footer"), std::string("Footer : -\n").size());
    SignatureDefinitions definitions;
    std::istringstream in(first + record(".PNG", "89504E47"));
    const DefinitionLoad load = loadPhotoDefinitions(in, "x.dll", PhotoPass::General, definitions);
    EXPECT_EQ(definitions.photoGeneral.records.size(), 1u);  // the first still has six lines
    ASSERT_EQ(load.refusals.size(), 1u);
    EXPECT_EQ(load.refusals[0], "x.dll, line 7: the record is cut short by the end of the file (5 of 6 lines)");
}

TEST(PhotoDefinitions, LineEndsAndTrailingBlankLines) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"CRLF",
         "Extension : .JPG\r\nMaximum Size : 7\r\nHeader : ffd8\r\nHeader Offset : 1\r\nFooter : \r\n"
         "Description : Photo\r\n"},
        {"no final line end",
         "Extension : .JPG\nMaximum Size : 7\nHeader : ffd8\nHeader Offset : 1\nFooter :\n"
         "Description : Photo"},
        {"blank lines after the last record", record(".JPG", "FFD8", "1", "Photo", "7") + "\n  \r\n\t\n\n\n\n\n\n"},
        {"labels left out", ".JPG\n7\nFFD8\n1\n\nPhoto\n"},
    };
    for (const auto& c : cases) {
        SignatureDefinitions definitions;
        std::istringstream in(c.text);
        const DefinitionLoad load = loadPhotoDefinitions(in, "x.dll", PhotoPass::General, definitions);
        EXPECT_TRUE(load.refusals.empty()) << c.name << ": " << (load.refusals.empty() ? "" : load.refusals[0]);
        ASSERT_EQ(definitions.photoGeneral.records.size(), 1u) << c.name;
        const FileType1& t = definitions.photoGeneral.records[0];
        EXPECT_EQ(t.extension, ".JPG") << c.name;
        EXPECT_EQ(t.maximumSize, "7") << c.name;
        EXPECT_EQ(t.headerText, "FFD8") << c.name;
    }
}

TEST(PhotoDefinitions, EmptyFileGivesNoRecords) {
    SignatureDefinitions definitions;
    std::istringstream in("");
    const DefinitionLoad load = loadPhotoDefinitions(in, "x.dll", PhotoPass::General, definitions);
    EXPECT_TRUE(load.opened);
    EXPECT_TRUE(load.refusals.empty());
    EXPECT_TRUE(definitions.photoGeneral.empty());
}

TEST(DefinitionFiles, AFileThatCannotBeOpenedSaysWhy) {
    test::TempDir dir;
    const std::string missing = dir.file("QMTExt2.dll");

    SignatureDefinitions definitions;
    DefinitionLoad load = loadPhotoDefinitions(missing, PhotoPass::General, definitions);
    EXPECT_FALSE(load.opened);
    EXPECT_EQ(load.failure, "Couldn't open source file: No such file or directory");
    EXPECT_TRUE(definitions.photoGeneral.empty());

    // A folder in the file's place cannot be read either.
    load = loadPhotoDefinitions(dir.path().string(), PhotoPass::General, definitions);
    EXPECT_FALSE(load.opened);
    EXPECT_EQ(load.failure, "Couldn't open source file: Is a directory");

    DefinitionList list;
    load = loadCheckedDefinitions(missing, {{"JPG", "", true}}, list);
    EXPECT_FALSE(load.opened);
    EXPECT_EQ(load.failure, "Couldn't open source file: No such file or directory");

    // The general file opens, the thorough one does not: the rows read so far
    // are still in order.
    writeText(dir.file("QMTSig.dll"), record(".PNG", "89504E47") + record(".JPG", "FFD8"));
    const ExtensionList rows = fillExtensionList(dir.file("QMTSig.dll"), dir.file("QMTSigAdv.dll"));
    EXPECT_FALSE(rows.load.opened);
    EXPECT_EQ(rows.load.failure, "Couldn't open source file: No such file or directory");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].extension, "JPG");
}

TEST(DefinitionFiles, ReadFromDiskNameTheFileInRefusals) {
    test::TempDir dir;
    writeText(dir.file("QMTExt2Adv.dll"), record(".JPG", "FFD8") + record(".PNG", "89504E47", "0"));
    SignatureDefinitions definitions;
    const DefinitionLoad load = loadPhotoDefinitions(dir.file("QMTExt2Adv.dll"), PhotoPass::Advance, definitions);
    EXPECT_TRUE(load.opened);
    EXPECT_EQ(load.refusals, (Strings{"QMTExt2Adv.dll, line 10: header offset 0 is below 1"}));
    EXPECT_EQ(extensions(definitions.photoThorough), (Strings{".JPG"}));
}

TEST(ExtensionList, OneRowPerExtensionSortedWithTheFirstDescription) {
    std::istringstream general(record(".mp4", "6674797069736F6D", "5", "MPEG-4 Video (isom)") +
                               record(".AVI", "415649204C495354", "9", "AVI Video") +
                               record(".MP4", "667479706D703432", "5", "MPEG-4 Video (mp42)"));
    std::istringstream thorough(record(".Avi", "415649204C495354", "9", "AVI Video again") +
                                record(".3gp", "6674797033677034", "5", "3GPP Video") +
                                record(".MTS", "47", "600", "Refused") + record(".M2TS", "47", "5", "Transport"));
    const ExtensionList list = fillExtensionList(general, "QMTVideo.dll", thorough, "QMTVideoAdv.dll");
    EXPECT_TRUE(list.load.opened);
    ASSERT_EQ(list.rows.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"3GP", "3GPP Video"}, {"AVI", "AVI Video"}, {"M2TS", "Transport"}, {"MP4", "MPEG-4 Video (isom)"}};
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        EXPECT_EQ(list.rows[i].extension, expected[i].first);
        EXPECT_EQ(list.rows[i].description, expected[i].second);
        EXPECT_TRUE(list.rows[i].checked);
    }
    // The refused record adds no row (MTS) and is named.
    EXPECT_EQ(list.load.refusals,
              (Strings{"QMTVideoAdv.dll, line 16: header of 1 byte at offset 600 runs past byte 512 of the sector"}));
}

TEST(CheckedDefinitions, TakesOnlyTickedExtensionsAndEveryRecordOfThem) {
    const std::string text = record(".mp4", "6674797069736F6D", "5") + record(".avi", "415649204C495354", "9") +
                             record(".MP4", "667479706D703432", "5") + record(".MOV", "6674797071742020", "5") +
                             record(".mkv", "1A45DFA3", "1");
    const std::vector<ExtensionRow> rows = {
        {"AVI", "", false}, {"MKV", "", true}, {"MOV", "", false}, {"MP4", "", true}};
    DefinitionList list;
    std::istringstream in(text);
    const DefinitionLoad load = loadCheckedDefinitions(in, "QMTSig.dll", rows, list);
    EXPECT_TRUE(load.refusals.empty());
    EXPECT_EQ(extensions(list), (Strings{".MP4", ".MP4", ".MKV"}));  // upper-cased, separator kept
    EXPECT_EQ(list.offsets, (std::vector<std::int32_t>{5, 1}));
    EXPECT_EQ(list.records[1].headerText, "667479706D703432");
}

TEST(CheckedDefinitions, AppendsToWhatTheListHolds) {
    DefinitionList list;
    std::istringstream first(record(".ZIP", "504B0304"));
    loadCheckedDefinitions(first, "QMTSig.dll", {{"ZIP", "", true}}, list);
    std::istringstream second(record(".PDF", "255044462D", "1") + record(".ZIP", "504B0304", "2"));
    loadCheckedDefinitions(second, "QMTSigAdv.dll", {{"PDF", "", true}, {"ZIP", "", true}}, list);
    EXPECT_EQ(extensions(list), (Strings{".ZIP", ".PDF", ".ZIP"}));
    EXPECT_EQ(list.offsets, (std::vector<std::int32_t>{1, 2}));
}

TEST(CheckedDefinitions, ReportsOnlyTheRefusalsOfTickedExtensions) {
    const std::string text = record(".PDF", "25504G", "1") + record(".ZIP", "504B03040", "1") +
                             record(".GZ", "1F8B08") + "Extension : .PDF\n";
    DefinitionList list;
    std::istringstream in(text);
    const DefinitionLoad load = loadCheckedDefinitions(in, "QMTSig.dll", {{"PDF", "", true}, {"GZ", "", true}}, list);
    EXPECT_EQ(extensions(list), (Strings{".GZ"}));
    EXPECT_EQ(load.refusals,
              (Strings{"QMTSig.dll, line 3: header \"25504G\" holds \"G\", which is not a hexadecimal digit",
                       "QMTSig.dll, line 19: the record is cut short by the end of the file (1 of 6 lines)"}));
}

TEST(CheckedDefinitions, FindsTheRowsThatTheExtensionListMade) {
    // The list is built from both files and the scan reads one of them: the
    // two readers agree on each record's extension.
    const std::string general = record(".jpg", "FFD8FFE0") + record(" .Png ", "89504E47");
    const std::string thorough = general + record(".tif", "49492A00");
    std::istringstream g1(general), t1(thorough);
    const ExtensionList rows = fillExtensionList(g1, "QMTSig.dll", t1, "QMTSigAdv.dll");
    ASSERT_EQ(rows.rows.size(), 3u);
    DefinitionList list;
    std::istringstream t2(thorough);
    loadCheckedDefinitions(t2, "QMTSigAdv.dll", rows.rows, list);
    EXPECT_EQ(extensions(list), (Strings{".JPG", ".PNG", ".TIF"}));
}

}  // namespace
}  // namespace salvage::search::signature
