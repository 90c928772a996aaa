// The rows of an exFAT folder listing: columns, the index-record duplicate
// rule, the status refresh before every 50th row and the cancel.

#include "fs/exfat/exfat_folder_list.h"

#include <gtest/gtest.h>

#include "common/file_type_name.h"
#include "fs/entry_time_text.h"

namespace salvage::fs::exfat {
namespace {

namespace col = results::col;

results::EntryRecord record(const std::string& name, const std::string& date = "23456") {
    results::EntryRecord r;
    r.name = name;
    r.size = 1234;
    r.sector = 4120;
    setEntryTimeFromTexts(r, {"05-MAR-202414:07:09", date, ""});
    return r;
}

TEST(ExfatFolderList, ColumnsOfARow) {
    std::vector<results::FileRow> rows;
    listExfatFolder(std::vector{record("  photo one.JPG  ")}, rows);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row[col::Name], "photo one.JPG");
    EXPECT_EQ(row[col::Type], results::fileTypeName("photo one.JPG"));
    EXPECT_EQ(row[col::Size], "1234");
    EXPECT_EQ(row[col::Date], "05-MAR-2024");
    EXPECT_EQ(row[col::Time], "14:07:09");
    EXPECT_EQ(row[col::Sector], "4120");
    EXPECT_EQ(row[col::ParentMFT], "0");
    EXPECT_EQ(row[col::SelfMFT], "0");
    EXPECT_EQ(row[col::DeepINDX], "23456");
}

// A file that Deep Search took from an index record ("1") is passed over
// when a file row of that name is listed already, not when only a folder
// row has the name.
TEST(ExfatFolderList, IndexRecordDuplicatesPassedOver) {
    std::vector<results::FileRow> rows(1);
    rows[0][col::Name] = "Holiday";
    rows[0][col::Type] = "FOLDER";
    rows[0].entry.name = "Holiday";
    rows[0].entry.folder = true;
    listExfatFolder(std::vector{record("a.txt"), record("a.txt", "1"), record("Holiday", "1"), record("b.txt", "1"),
                                record("b.txt"), record("a.txt")},
                    rows);
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r[col::Name] + "/" + r[col::DeepINDX]);
    EXPECT_EQ(names, (std::vector<std::string>{"Holiday/", "a.txt/23456", "Holiday/1", "b.txt/1", "b.txt/23456",
                                               "a.txt/23456"}));
}

TEST(ExfatFolderList, StatusRefreshedBeforeEveryFiftiethRowUntilCancelled) {
    std::vector<results::EntryRecord> records;
    for (int i = 0; i < 130; ++i) records.push_back(record("f" + std::to_string(i)));
    std::vector<results::FileRow> rows;
    std::vector<std::size_t> refreshes;
    listExfatFolder(records, rows, {[&](std::size_t n) { refreshes.push_back(n); }, {}, {}});
    EXPECT_EQ(rows.size(), 130u);
    EXPECT_EQ(refreshes, (std::vector<std::size_t>{0, 50, 100}));

    rows.clear();
    listExfatFolder(records, rows, {{}, [&] { return rows.size() >= 70; }, {}});
    EXPECT_EQ(rows.size(), 70u);
}

}  // namespace
}  // namespace salvage::fs::exfat
