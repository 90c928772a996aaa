// The six definition files that ship with the program, read from the source
// tree as the program reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "search/signature/definitions/checked_definitions.h"
#include "search/signature/definitions/definition_line.h"
#include "search/signature/definitions/extension_list.h"
#include "search/signature/definitions/photo_definitions.h"

namespace salvage::search::signature {
namespace {

std::string shipped(const std::string& name) { return std::string(SALVAGE_SOURCE_DIR) + "/data/definitions/" + name; }

// The extension names the carving work shares.
const std::vector<std::string> kPhotos = {"JPG", "PNG", "GIF", "BMP", "TIF", "WEBP", "HEIC", "CR2",
                                          "CR3", "NEF", "ARW", "DNG", "ORF", "RW2",  "RAF",  "PSD"};
const std::vector<std::string> kVideos = {"MP4", "MOV", "3GP",  "M4V", "AVI", "MKV", "WEBM",
                                          "MPG", "MTS", "M2TS", "WMV", "ASF", "FLV"};
const std::vector<std::string> kOthers = {"PDF",  "ZIP", "ODT", "ODS", "ODP", "RTF", "SQLITE", "MP3",  "WAV",
                                          "FLAC", "OGG", "M4A", "GZ",  "7Z",  "RAR", "XML",    "HTML", "DOC"};
// No header tells these from the generic type their definition uses (ZIP,
// DOC): the file-end finders name them.
const std::vector<std::string> kNamedByFileEnds = {"DOCX", "XLSX", "PPTX", "XLS", "PPT"};

std::set<std::string> extensionsOf(const DefinitionList& list) {
    std::set<std::string> out;
    for (const FileType1& t : list.records) out.insert(listedExtension(t.extension));
    return out;
}

struct Family {
    const char* general;
    const char* thorough;
    std::vector<std::string> expected;
};

std::vector<Family> families() {
    std::vector<std::string> all = kPhotos;
    all.insert(all.end(), kVideos.begin(), kVideos.end());
    all.insert(all.end(), kOthers.begin(), kOthers.end());
    return {{"QMTExt2.dll", "QMTExt2Adv.dll", kPhotos},
            {"QMTVideo.dll", "QMTVideoAdv.dll", kVideos},
            {"QMTSig.dll", "QMTSigAdv.dll", all}};
}

// Every record of a file through the Photo reader (all records, as written).
DefinitionList readAll(const std::string& name, std::vector<std::string>& refusals) {
    SignatureDefinitions definitions;
    const DefinitionLoad load = loadPhotoDefinitions(shipped(name), PhotoPass::General, definitions);
    EXPECT_TRUE(load.opened) << name << ": " << load.failure;
    refusals.insert(refusals.end(), load.refusals.begin(), load.refusals.end());
    return definitions.photoGeneral;
}

TEST(ShippedDefinitions, EveryRecordIsUsable) {
    for (const Family& family : families()) {
        for (const char* name : {family.general, family.thorough}) {
            std::vector<std::string> refusals;
            const DefinitionList list = readAll(name, refusals);
            EXPECT_TRUE(refusals.empty()) << name << ": " << refusals.front();
            EXPECT_FALSE(list.empty()) << name;
            for (const FileType1& t : list.records) {
                EXPECT_EQ(t.extension, asciiUpper(t.extension)) << name;
                EXPECT_EQ(t.extension.front(), '.') << name;
                EXPECT_GT(t.maximumSizeBytes(), 0u) << name;
            }
        }
    }
}

TEST(ShippedDefinitions, EachFamilyCoversItsTypesAndNoOthers) {
    for (const Family& family : families()) {
        std::vector<std::string> refusals;
        const std::set<std::string> general = extensionsOf(readAll(family.general, refusals));
        const std::set<std::string> thorough = extensionsOf(readAll(family.thorough, refusals));
        const std::set<std::string> expected(family.expected.begin(), family.expected.end());
        EXPECT_EQ(thorough, expected) << family.thorough;
        EXPECT_TRUE(std::includes(thorough.begin(), thorough.end(), general.begin(), general.end())) << family.general;
        for (const std::string& name : kNamedByFileEnds) EXPECT_EQ(thorough.count(name), 0u) << name;
    }
}

TEST(ShippedDefinitions, ThoroughFilesBeginWithTheirGeneralRecords) {
    // The thorough pass ends a file at the next header it knows: it needs the
    // strong headers too, in the same order.
    for (const Family& family : families()) {
        std::vector<std::string> refusals;
        const DefinitionList general = readAll(family.general, refusals);
        const DefinitionList thorough = readAll(family.thorough, refusals);
        ASSERT_GT(thorough.records.size(), general.records.size()) << family.thorough;
        for (std::size_t i = 0; i < general.records.size(); ++i) {
            EXPECT_EQ(thorough.records[i].extension, general.records[i].extension) << family.thorough << " " << i;
            EXPECT_EQ(thorough.records[i].headerText, general.records[i].headerText) << family.thorough << " " << i;
            EXPECT_EQ(thorough.records[i].headerOffset, general.records[i].headerOffset) << family.thorough;
        }
    }
}

TEST(ShippedDefinitions, NoRecordIsWrittenTwice) {
    for (const Family& family : families()) {
        for (const char* name : {family.general, family.thorough}) {
            std::vector<std::string> refusals;
            std::set<std::string> seen;
            for (const FileType1& t : readAll(name, refusals).records)
                EXPECT_TRUE(seen.insert(t.extension + "@" + std::to_string(t.headerOffset) + ":" + t.headerText).second)
                    << name << ": " << t.extension << " " << t.headerText;
        }
    }
}

TEST(ShippedDefinitions, TheSignatureScreenListsEveryTypeTicked) {
    const ExtensionList list = fillExtensionList(shipped("QMTSig.dll"), shipped("QMTSigAdv.dll"));
    ASSERT_TRUE(list.load.opened) << list.load.failure;
    EXPECT_TRUE(list.load.refusals.empty());
    EXPECT_EQ(list.rows.size(), kPhotos.size() + kVideos.size() + kOthers.size());
    EXPECT_TRUE(std::is_sorted(list.rows.begin(), list.rows.end(),
                               [](const ExtensionRow& a, const ExtensionRow& b) { return a.extension < b.extension; }));
    for (const ExtensionRow& row : list.rows) {
        EXPECT_TRUE(row.checked);
        EXPECT_FALSE(row.description.empty()) << row.extension;
    }

    DefinitionList checked;
    const DefinitionLoad load = loadCheckedDefinitions(shipped("QMTSigAdv.dll"), list.rows, checked);
    EXPECT_TRUE(load.refusals.empty());
    std::vector<std::string> refusals;
    EXPECT_EQ(checked.records.size(), readAll("QMTSigAdv.dll", refusals).records.size());
}

}  // namespace
}  // namespace salvage::search::signature
