#include "gui/udisks_opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/block_file.h"
#include "platform/privileged_open.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

// A path that names no block object of the disk service is refused with one
// line, before or after asking it, and no descriptor comes back.
TEST(UdisksOpener, WhatIsNoDeviceNodeIsRefused) {
    for (const std::string path : {"/tmp/disk.img", "/dev/salvage-no-such-device", "relative/disk.img"}) {
        const platform::PrivilegedOpenResult result = openThroughUdisks(path);
        EXPECT_EQ(result.fd, -1) << path;
        EXPECT_FALSE(result.error.empty()) << path;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    }
}

// With a running disk service: SALVAGE_UDISKS_DEVICE names a block device the
// user running the test may not read, SALVAGE_UDISKS_IMAGE a readable copy of
// its first bytes (scripts/udisks_open_demo.sh sets both up on a loop device).
TEST(UdisksOpener, ReadsADeviceTheUserMayNotRead) {
    const char* device = std::getenv("SALVAGE_UDISKS_DEVICE");
    const char* image = std::getenv("SALVAGE_UDISKS_IMAGE");
    if (!device || !image) GTEST_SKIP() << "needs a disk service: see scripts/udisks_open_demo.sh";

    Error error;
    ASSERT_FALSE(platform::BlockFile::open(device, &error)) << "the user may read " << device << " already";
    ASSERT_TRUE(error.permissionDenied()) << error.detail;

    platform::installPrivilegedOpener(openThroughUdisks);
    auto file = platform::BlockFile::open(device, &error);
    platform::installPrivilegedOpener({});
    ASSERT_TRUE(file) << error.detail;
    EXPECT_TRUE(file->isBlockDevice());

    const std::vector<std::uint8_t> expected = test::readFile(image);
    ASSERT_GE(expected.size(), 4096U);
    std::vector<std::uint8_t> read(4096);
    const platform::BlockRead got = file->readAt(0, read.data(), read.size());
    ASSERT_FALSE(got.failed());
    ASSERT_EQ(got.bytes, 4096u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin()));
}

}  // namespace
}  // namespace salvage::gui
