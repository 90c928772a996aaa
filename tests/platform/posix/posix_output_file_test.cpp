/*
 * Runs OutputFile and the free path functions against real files in a temporary folder and
 * compares their results with errno values, 0 meaning success. A file from create is provisional:
 * commit keeps it, discard or destruction without commit removes it, and a successful moveTo also
 * makes it stay. After commit a write gives EBADF, but moving and setting times still work, and
 * path() follows the move. entryAt also serves the OutputFile tests to see what is left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/path_ops.h"
#include "support/test_support.h"

namespace salvage::platform {
namespace {

namespace fsys = std::filesystem;

// The two contents differ in bytes and in length, so reading a file back shows whether it was
// replaced, kept or appended to.
const std::vector<std::uint8_t> kOld{'o', 'l', 'd'};
const std::vector<std::uint8_t> kNew{'n', 'e', 'w', '!'};

std::unique_ptr<OutputFile> create(const std::string& path, int& error) { return OutputFile::create(path, error); }

TEST(PosixOutputFile, CreateRefusesEveryTakenNameAndLeavesWhatIsThere) {
    test::TempDir dir;
    test::writeFile(dir.file("file"), kOld);
    fsys::create_directory(dir.file("folder"));
    fsys::create_symlink(dir.file("file"), dir.file("link"));
    // Nothing exists at this link's target, so an open that followed the link would create
    // "nowhere" instead of failing.
    fsys::create_symlink(dir.file("nowhere"), dir.file("dangling"));

    for (const char* name : {"file", "folder", "link", "dangling"}) {
        SCOPED_TRACE(name);
        int error = 0;
        EXPECT_FALSE(create(dir.file(name), error));
        EXPECT_EQ(error, EEXIST);
    }
    // The link was not followed: neither its target nor the name it points at changed.
    EXPECT_EQ(test::readFile(dir.file("file")), kOld);
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir.file("nowhere"))));
    EXPECT_TRUE(fsys::is_symlink(fsys::symlink_status(dir.file("dangling"))));

    int error = 0;
    EXPECT_FALSE(create(dir.file("no-folder/file"), error));
    EXPECT_EQ(error, ENOENT);
}

TEST(PosixOutputFile, CommittedFileStaysDroppedFileIsRemoved) {
    test::TempDir dir;
    // Starts at a value create must overwrite: finding 0 after the first create shows that success
    // clears it.
    int error = -1;
    {
        auto file = create(dir.file("kept"), error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(file->write(kNew.data(), kNew.size()), 0);
        EXPECT_EQ(file->sync(), 0);
        EXPECT_EQ(file->commit(), 0);
        EXPECT_EQ(file->write(kNew.data(), kNew.size()), EBADF);  // closed
    }
    // Still four bytes: the write refused after commit added nothing.
    EXPECT_EQ(test::readFile(dir.file("kept")), kNew);
    {
        auto file = create(dir.file("dropped"), error);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->write(kNew.data(), kNew.size()), 0);
    }
    // Looked at after the block, since it is the destructor that removes a file neither committed
    // nor moved.
    EXPECT_EQ(entryAt(dir.file("dropped")).kind, EntryKind::None);
    {
        auto file = create(dir.file("discarded"), error);
        ASSERT_TRUE(file);
        // Removes the name at once, while the object is still alive.
        file->discard();
        EXPECT_EQ(entryAt(dir.file("discarded")).kind, EntryKind::None);
    }
}

// Times are set on the open file, and on a committed one that was moved
// since (as a carved file is once its date is known).
TEST(PosixOutputFile, TimesAreSetOpenOrCommitted) {
    test::TempDir dir;
    // Access time first, then modification time, each as seconds and nanoseconds. The 250 ns is
    // compared exactly below, so the temporary folder must be on a file system that stores full
    // nanoseconds.
    const FileTimes times{{1000000000, 250}, {1234567890, 500000000}};
    for (const bool committedFirst : {false, true}) {
        SCOPED_TRACE(committedFirst);
        const std::string name = committedFirst ? "later" : "open";
        int error = 0;
        auto file = create(dir.file(name), error);
        ASSERT_TRUE(file);
        if (committedFirst) {
            // Commit has closed the file for writing and the move has changed its name, so
            // setTimes has to reach it under the new path.
            ASSERT_EQ(file->commit(), 0);
            ASSERT_EQ(file->moveTo(dir.file(name + ".moved")), 0);
            ASSERT_EQ(file->setTimes(times), 0);
        } else {
            ASSERT_EQ(file->setTimes(times), 0);
            ASSERT_EQ(file->commit(), 0);
        }
        struct stat st {};
        ASSERT_EQ(::stat(file->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_atim.tv_nsec, 250);
        EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
        EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
    }
}

TEST(PosixOutputFile, MoveToMovesWithoutReplacingAndKeepsTheFile) {
    test::TempDir dir;
    test::writeFile(dir.file("taken"), kOld);
    int error = 0;
    {
        auto file = create(dir.file("cut"), error);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->write(kNew.data(), kNew.size()), 0);
        // A refused move changes neither the object's path nor the file at the target, so the
        // caller can try another name, as the next move does.
        EXPECT_EQ(file->moveTo(dir.file("taken")), EEXIST);
        EXPECT_EQ(file->path(), dir.file("cut"));
        // Set apart while still open, as a save does before it tells why.
        EXPECT_EQ(file->moveTo(dir.file("cut.incomplete")), 0);
        EXPECT_EQ(file->path(), dir.file("cut.incomplete"));
        // Dropped without commit: a file moved stays.
    }
    EXPECT_EQ(test::readFile(dir.file("taken")), kOld);
    EXPECT_EQ(entryAt(dir.file("cut")).kind, EntryKind::None);
    EXPECT_EQ(test::readFile(dir.file("cut.incomplete")), kNew);
}

TEST(PosixPathOps, EntriesFoldersRemovalAndMoves) {
    test::TempDir dir;
    test::writeFile(dir.file("file"), kNew);
    fsys::create_symlink(dir.file("file"), dir.file("link"));

    EXPECT_EQ(entryAt(dir.file("none")).kind, EntryKind::None);
    EXPECT_EQ(entryAt(dir.file("file/below")).kind, EntryKind::None);
    EXPECT_EQ(entryAt(dir.file("file")).kind, EntryKind::File);
    EXPECT_EQ(entryAt(dir.file("file")).size, kNew.size());
    EXPECT_EQ(entryAt(dir.file("link")).kind, EntryKind::Other);  // not what it points at
    EXPECT_EQ(entryAt(dir.path().string()).kind, EntryKind::Folder);

    // Makes one level: a taken name gives EEXIST, a missing parent ENOENT.
    EXPECT_EQ(makeFolder(dir.file("sub")), 0);
    EXPECT_EQ(makeFolder(dir.file("sub")), EEXIST);
    EXPECT_EQ(makeFolder(dir.file("a/b")), ENOENT);
    EXPECT_TRUE(isFolder(dir.file("sub")));
    EXPECT_FALSE(isFolder(dir.file("file")));
    EXPECT_EQ(removeFolder(dir.file("sub")), 0);
    EXPECT_FALSE(isFolder(dir.file("sub")));

    // The taken name is the link's own target; the refusal leaves both in place, so the next move
    // still finds the link.
    EXPECT_EQ(renameWithoutReplacing(dir.file("link"), dir.file("file")), EEXIST);
    EXPECT_EQ(renameWithoutReplacing(dir.file("link"), dir.file("moved")), 0);
    EXPECT_EQ(removeFile(dir.file("moved")), 0);  // the link, not its target
    EXPECT_EQ(test::readFile(dir.file("file")), kNew);
    EXPECT_EQ(removeFile(dir.file("moved")), ENOENT);
}

}  // namespace
}  // namespace salvage::platform
