// The checks of listed files on the fixture images (FAT16, FAT32, exFAT,
// NTFS; live and deleted): their contents are made-up bytes, so each file
// named as a checked type is damaged and every other one unchecked. A file
// checked once is not read again when its folder is listed again.

#include <gtest/gtest.h>

#include "formats/file_check.h"
#include "search/basic/folder_contents.h"
#include "search/basic/image_scan_fixture.h"
#include "search/basic/listed_file_checks.h"

namespace salvage::search {
namespace {

class ListedFileChecksOnImage : public ImageScanFixture {
protected:
    void SetUp() override {
        ImageScanFixture::SetUp();
        ASSERT_TRUE(runBasicScan(reader, state)) << state.message;
    }
};

TEST_P(ListedFileChecksOnImage, EveryFileOfACheckedTypeIsCheckedLiveOrDeleted) {
    std::size_t damaged = 0, deletedDamaged = 0;
    for (const auto& node : state.records.tree.folderNodes()) {
        FolderContents contents = listFolderContents(reader, state, node.item);
        for (const auto& row : contents.rows) EXPECT_EQ(row.check, formats::FileCheck::Unchecked);  // not yet
        checkListedFiles(reader, state, contents.rows);
        for (const auto& row : contents.rows) {
            SCOPED_TRACE(row.entry.name);
            if (row.isFolder() || !formats::checksFileName(row.entry.name) || row.entry.size == 0) {
                EXPECT_EQ(row.check, formats::FileCheck::Unchecked);
                continue;
            }
            EXPECT_EQ(row.check, formats::FileCheck::Damaged);
            ++damaged;
            deletedDamaged += row.deleted ? 1 : 0;
        }
    }
    EXPECT_GT(damaged, 0u);
    if (GetParam().image != std::string("exfat")) {
        EXPECT_GT(deletedDamaged, 0u);
    }
}

TEST_P(ListedFileChecksOnImage, AFileCheckedOnceIsNotReadAgain) {
    FolderContents contents;
    const results::FileRow* file = nullptr;
    for (const auto& node : state.records.tree.folderNodes()) {
        contents = listFolderContents(reader, state, node.item);
        checkListedFiles(reader, state, contents.rows);
        for (const auto& row : contents.rows)
            if (row.check == formats::FileCheck::Damaged) file = &row;
        if (file) break;
    }
    ASSERT_TRUE(file) << "a checked file on " << GetParam().image;
    // What the cache holds is what a second listing shows, without reading.
    state.records.fileChecks.store(file->entry, formats::FileCheck::Intact);
    std::vector<results::FileRow> again = contents.rows;
    for (auto& row : again) row.check = formats::FileCheck::Unchecked;
    checkListedFiles(reader, state, again);
    bool found = false;
    for (const auto& row : again)
        if (row.entry.name == file->entry.name && row.entry.parent == file->entry.parent) {
            found = true;
            EXPECT_EQ(row.check, formats::FileCheck::Intact);
        }
    EXPECT_TRUE(found);
    // A new scan forgets them.
    state.records.clearAll();
    EXPECT_FALSE(state.records.fileChecks.find(file->entry).has_value());
}

INSTANTIATE_TEST_SUITE_P(RealImages, ListedFileChecksOnImage, realImageCases(), imageCaseName);

}  // namespace
}  // namespace salvage::search
