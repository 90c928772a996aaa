// Listing the folders of a Basic Search result on images written and partly
// deleted by the real drivers: every file whose entry survives, with its
// name, size and deleted mark.

#include "search/basic/folder_contents.h"

#include <gtest/gtest.h>

#include <map>

#include "search/basic/image_scan_fixture.h"

namespace salvage::search {
namespace {

using results::kNoItem;
using results::TreeItem;

class FolderContentsOnImage : public ImageScanFixture {
protected:
    void SetUp() override {
        ImageScanFixture::SetUp();
        ASSERT_TRUE(runBasicScan(reader, state)) << state.message;
    }

    TreeItem itemOfFolder(const std::string& path) {
        if (path.empty()) return state.records.tree.firstItem();
        const auto* folder = volume.find(path);
        if (!folder) return kNoItem;
        for (const auto& node : state.records.tree.folderNodes())
            if (node.self == folder->self) return node.item;
        return kNoItem;
    }
};

// A listed name stands for the file's name. Without a long name FAT keeps
// only the 8.3 name, in capitals, and a deleted entry has lost its first
// letter ('_' stands in its place).
bool sameName(const std::string& listed, const test::ManifestEntry& file) {
    auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = file.name();
    if (listed == want) return true;
    if (upper(listed) == upper(want)) return true;
    return file.deleted && listed.size() == want.size() && listed[0] == '_' &&
           upper(listed.substr(1)) == upper(want.substr(1));
}

TEST_P(FolderContentsOnImage, EveryFileWhoseEntrySurvivesIsListed) {
    std::map<std::string, std::vector<const test::ManifestEntry*>> byFolder;
    for (const auto& e : volume.entries) {
        // An overwritten exFAT file may have lost its directory entry too
        // (exFAT reuses the slot).
        if (e.folder || (volume.fileSystem == "exFAT" && e.overwritten)) continue;
        byFolder[e.parentPath()].push_back(&e);
    }

    for (const auto& [folder, files] : byFolder) {
        SCOPED_TRACE("folder '" + folder + "'");
        const TreeItem item = itemOfFolder(folder);
        ASSERT_NE(item, kNoItem);
        const FolderContents contents = listFolderContents(reader, state, item);
        for (const auto* file : files) {
            SCOPED_TRACE(file->path);
            const results::FileRow* row = nullptr;
            for (const auto& r : contents.rows)
                if (!r.isFolder() && sameName(r[results::col::Name], *file)) row = &r;
            ASSERT_TRUE(row) << "not listed";
            EXPECT_EQ((*row)[results::col::Size], std::to_string(file->size));
            EXPECT_EQ(row->deleted, file->deleted);
            // Marked overwritten exactly when newer data took its clusters.
            EXPECT_EQ(row->overwritten, file->overwritten);
        }
    }
}

TEST_P(FolderContentsOnImage, SubfoldersComeFirstAsFolderRows) {
    const TreeItem root = state.records.tree.firstItem();
    const FolderContents contents = listFolderContents(reader, state, root);
    ASSERT_GT(contents.listedFolders, 0u);
    for (std::size_t i = 0; i < contents.rows.size(); ++i)
        EXPECT_EQ(contents.rows[i].isFolder(), i < contents.listedFolders) << i;
    EXPECT_EQ(contents.listedFolders + contents.listedFiles, contents.rows.size());
    EXPECT_FALSE(resultsEmpty(state, contents.listedFiles));
}

INSTANTIATE_TEST_SUITE_P(RealImages, FolderContentsOnImage, realImageCases(), imageCaseName);

}  // namespace
}  // namespace salvage::search
