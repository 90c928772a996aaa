#include "platform/posix/posix_block_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include <cerrno>
#include <numeric>
#include <vector>

#include "platform/block_file.h"
#include "support/test_support.h"

namespace salvage::platform {
namespace {

// An image of 3 sectors and 100 bytes, each byte its offset modulo 251.
std::vector<std::uint8_t> imageBytes() {
    std::vector<std::uint8_t> bytes(3 * 512 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

TEST(PosixBlockFile, ImageReadsAtOffsetsShortAtTheEndAndNothingPastIt) {
    test::TempDir dir;
    const std::string image = dir.file("disk.img");
    const auto bytes = imageBytes();
    test::writeFile(image, bytes);

    Error error;
    const auto file = BlockFile::open(image, &error);
    ASSERT_TRUE(file) << error.detail;
    EXPECT_EQ(file->size(), bytes.size());
    EXPECT_EQ(file->logicalSectorSize(), 512u);
    EXPECT_EQ(file->readAlignment(), 1u);
    EXPECT_FALSE(file->isBlockDevice());
    EXPECT_EQ(file->path(), image);

    struct Case {
        std::uint64_t offset;
        std::size_t length;
        std::size_t expected;
    };
    const Case cases[] = {
        {0, 512, 512},                     // the first sector
        {700, 300, 300},                   // across a sector boundary
        {1024, 1024, 612},                 // runs past the end: short
        {bytes.size(), 512, 0},            // at the end: nothing
        {std::uint64_t{1} << 40, 512, 0},  // far past it: nothing, no failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<std::uint8_t> out(c.length, 0xEE);
        const BlockRead got = file->readAt(c.offset, out.data(), out.size());
        EXPECT_FALSE(got.failed()) << got.error;
        ASSERT_EQ(got.bytes, c.expected);
        for (std::size_t i = 0; i < got.bytes; ++i) ASSERT_EQ(out[i], bytes[c.offset + i]) << i;
        // What was not read stays as the caller left it.
        for (std::size_t i = got.bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    }
}

TEST(PosixBlockFile, FailedReadReportsTheSystemsError) {
    // A pipe cannot be read at an offset: every positioned read fails.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    Error error;
    const auto file = PosixBlockFile::fromDescriptor(fds[0], "pipe", &error);
    ASSERT_TRUE(file) << error.detail;
    std::vector<std::uint8_t> out(512);
    const BlockRead got = file->readAt(0, out.data(), out.size());
    EXPECT_TRUE(got.failed());
    EXPECT_EQ(got.error, ESPIPE);
}

TEST(PosixBlockFile, OpenRefusalsSayWhy) {
    test::TempDir dir;
    struct Case {
        std::string path;
        BlockFileOptions options;
        int code;
    };
    test::writeFile(dir.file("disk.img"), imageBytes());
    const Case cases[] = {
        {dir.file("missing.img"), {}, ENOENT},
        {dir.path().string(), {}, EISDIR},
        {dir.file("missing.img"), BlockFileOptions{true}, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Error error;
        EXPECT_FALSE(BlockFile::open(c.path, &error, c.options));
        EXPECT_EQ(error.kind, ErrorKind::CannotOpen);
        EXPECT_EQ(error.systemCode, c.code);
        EXPECT_FALSE(error.detail.empty());
    }
}

// Unbuffered: the same bytes through aligned buffers, with the alignment the
// reads need; where the file system refuses O_DIRECT the file is read
// buffered (alignment 1) rather than refused.
TEST(PosixBlockFile, UnbufferedReadsGiveTheSameBytes) {
    test::TempDir dir;
    const auto bytes = imageBytes();
    test::writeFile(dir.file("disk.img"), bytes);
    Error error;
    const auto file = BlockFile::open(dir.file("disk.img"), &error, BlockFileOptions{true});
    ASSERT_TRUE(file) << error.detail;
    const std::size_t alignment = file->readAlignment();
    EXPECT_TRUE(alignment == 1 || alignment == file->logicalSectorSize()) << alignment;
    const std::size_t length = bytes.size() / 512 * 512;
    auto* buffer = static_cast<std::uint8_t*>(std::aligned_alloc(4096, (length + 4095) / 4096 * 4096));
    ASSERT_NE(buffer, nullptr);
    const BlockRead got = file->readAt(0, buffer, length);
    EXPECT_FALSE(got.failed());
    ASSERT_EQ(got.bytes, length);
    EXPECT_TRUE(std::equal(buffer, buffer + length, bytes.begin()));
    std::free(buffer);
}

}  // namespace
}  // namespace salvage::platform
