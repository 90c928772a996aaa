// Opening a recovered file: temporary names, display names, the open cache
// (reuse, rewrite when missing or smaller), quiet mode, cleaning up "KVRC"
// copies.

#include "save/open_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace salvage::save {
namespace {

namespace fsys = std::filesystem;

TEST(OpenCopyNames, TemporaryAndDisplayNames) {
    EXPECT_EQ(temporaryName(3, "photo.jpg"), "KVRC3.jpg");
    EXPECT_EQ(temporaryName(4, "archive.tar.gz"), "KVRC4.gz");
    EXPECT_EQ(temporaryName(5, "README"), "KVRC5");
    EXPECT_EQ(temporaryName(6, "x.a/../b"), "KVRC6._b");  // no folder change through the extension

    EXPECT_EQ(displayName("short.txt"), "short.txt");
    const std::string sixty = std::string(56, 'n') + ".txt";
    EXPECT_EQ(displayName(sixty), std::string(45, 'n') + " . . .txt");
    EXPECT_EQ(displayName(std::string(45, 'x')), std::string(45, 'x'));
}

TEST(OpenCopies, CacheReusesRewritesAndCleansUp) {
    test::TempDir tmp;
    const std::string folder = tmp.file("private");
    OpenCopies copies(folder);
    SaveSession session;
    int writes = 0;
    bool quietDuringWrite = false;
    std::uint64_t bytes = 10;
    auto writer = [&](const std::string& path) {
        ++writes;
        quietDuringWrite = session.quietMode;
        test::writeFile(path, std::vector<std::uint8_t>(bytes, 'a'));
        return WriteOutcome::Written;
    };

    const std::string first = copies.prepare(session, 1234, "photo.jpg", 10, writer);
    EXPECT_EQ(first, folder + "/KVRC1.jpg");
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(quietDuringWrite);
    EXPECT_FALSE(session.quietMode.load());

    // Opened again: nothing written, the same copy.
    EXPECT_EQ(copies.prepare(session, 1234, "photo.jpg", 10, writer), first);
    EXPECT_EQ(writes, 1);

    // Deleted by the user: written again under the same name.
    fsys::remove(first);
    EXPECT_EQ(copies.prepare(session, 1234, "photo.jpg", 10, writer), first);
    EXPECT_EQ(writes, 2);

    // Smaller than the file (a stopped write): written again.
    test::writeFile(first, {1, 2});
    EXPECT_EQ(copies.prepare(session, 1234, "photo.jpg", 10, writer), first);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(fsys::file_size(first), 10u);

    // Another file gets the next number; a stale file of that name is replaced.
    test::writeFile(folder + "/KVRC2", std::vector<std::uint8_t>(100, 'z'));
    EXPECT_EQ(copies.prepare(session, 99, "README", 10, writer), folder + "/KVRC2");
    EXPECT_EQ(fsys::file_size(folder + "/KVRC2"), 10u);
    EXPECT_EQ(copies.copiesMade(), 2u);

    // Empty files have no data to tell them apart by: each opening makes a
    // copy under the file's own name, never another empty file's.
    bytes = 0;
    EXPECT_EQ(copies.prepare(session, 0, "empty.txt", 0, writer), folder + "/KVRC3.txt");
    EXPECT_EQ(copies.prepare(session, 0, "notes.md", 0, writer), folder + "/KVRC4.md");
    EXPECT_EQ(writes, 6);

    test::writeFile(folder + "/keep.txt", {1});
    EXPECT_EQ(deleteTemporaryCopies(folder), 4u);
    EXPECT_TRUE(fsys::exists(folder + "/keep.txt"));
    EXPECT_FALSE(fsys::exists(first));
}

}  // namespace
}  // namespace salvage::save
