// The columns of the two file lists: each cell a listing places by the
// list's columns lands under the header that names it, and the list's
// headers fit in a row's cells.

#include <gtest/gtest.h>

#include "common/file_row.h"

namespace salvage::results {
namespace {

TEST(FileListColumns, PlacedCellsLandUnderTheirOwnHeaders) {
    struct Case {
        const char* list;
        const FileListColumns& columns;
        std::size_t headerCount;
        bool fileSystemIndex, attributes;
    };
    for (const Case& c :
         {Case{"FAT", fatListColumns(), 11, false, false}, Case{"entry", entryListColumns(), 12, true, true}}) {
        SCOPED_TRACE(c.list);
        const auto& h = c.columns.headers;
        ASSERT_EQ(h.size(), c.headerCount);
        EXPECT_LE(h.size(), kMaxFileColumns);
        EXPECT_EQ((std::vector<std::string>(h.begin(), h.begin() + col::Time + 1)),
                  (std::vector<std::string>{"Name", "Type", "Size", "Date", "Time"}));
        ASSERT_LT(c.columns.correction, h.size());
        EXPECT_EQ(h[c.columns.correction], "INDX");
        EXPECT_EQ(h[col::SFN], "SFN");
        // Both lists show a folder row's item in the same hidden column.
        EXPECT_NE(h[col::TreeItem].find("Debug Info 3"), std::string::npos);
        EXPECT_EQ(c.columns.fileSystemIndex != FileListColumns::kNone, c.fileSystemIndex);
        if (c.fileSystemIndex) {
            EXPECT_EQ(h.at(c.columns.fileSystemIndex), "FILE_SYS");
        }
        EXPECT_EQ(c.columns.attributes != FileListColumns::kNone, c.attributes);
        if (c.attributes) {
            EXPECT_EQ(h.at(c.columns.attributes), "attr");
        }
    }
}

}  // namespace
}  // namespace salvage::results
