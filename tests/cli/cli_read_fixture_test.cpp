// salvage-cli read against dd, and its error exits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

class CliRead : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string image = dir.file("disk.img");

    void SetUp() override {
        int fd = ::open(image.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        std::vector<std::uint8_t> bytes(512);
        for (std::uint64_t s : {0ull, 1ull, 2ull, 9ull, (1ull << 32) + 3, (1ull << 32) + 4}) {
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(s * 7 + i);
            ASSERT_EQ(::pwrite(fd, bytes.data(), 512, static_cast<off_t>(s * 512)), 512);
        }
        ::close(fd);
    }

    void expectSameAsDd(std::uint64_t sector, std::uint32_t count) {
        auto ours = runCommand(cli() + " read " + shellQuote(image) + " --sector " + std::to_string(sector) +
                               " --count " + std::to_string(count));
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        auto dd = runCommand("dd if=" + shellQuote(image) + " bs=512 skip=" + std::to_string(sector) +
                             " count=" + std::to_string(count) + " status=none");
        ASSERT_EQ(dd.exitCode, 0);
        EXPECT_EQ(ours.out.size(), static_cast<std::size_t>(count) * 512);
        EXPECT_TRUE(ours.out == dd.out) << "sector " << sector;
    }
};

TEST_F(CliRead, EqualsDdOfTheSameSectors) {
    expectSameAsDd(0, 1);
    expectSameAsDd(1, 9);
    expectSameAsDd((1ull << 32) + 1, 4);  // beyond 2^32 sectors of a sparse image
}

TEST_F(CliRead, DiskNumberAndImageOptionNameTheSameDisk) {
    auto byPath = runCommand(cli() + " read " + shellQuote(image) + " --sector 9");
    auto byNumber = runCommand(cli() + " --image " + shellQuote(image) + " read disk:0 --sector 9");
    // disk:0 is the image only when the machine lists no block device of its own;
    // otherwise the image's number is the count of those devices.
    auto listed = runCommand("ls /sys/block 2>/dev/null | grep -cE '^(sd|nvme|mmcblk|vd|xvd|hd)' || true");
    if (std::stoi(listed.out.empty() ? "0" : listed.out) == 0) {
        ASSERT_EQ(byNumber.exitCode, 0) << byNumber.err;
        EXPECT_EQ(byPath.out, byNumber.out);
    }
    ASSERT_EQ(byPath.exitCode, 0);
    EXPECT_EQ(byPath.out.size(), 512u);
}

TEST_F(CliRead, ErrorsExitWithOneLineAndTheRightStatus) {
    auto missing = runCommand(cli() + " read /nonexistent/demo.img --sector 0");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "salvage-cli: cannot open disk image /nonexistent/demo.img: No such file or directory\n");

    auto noDevice = runCommand(cli() + " read /dev/sdz-missing --sector 0");
    EXPECT_EQ(noDevice.exitCode, 1);
    EXPECT_EQ(noDevice.err, "salvage-cli: cannot open /dev/sdz-missing: No such file or directory\n");

    auto noDisk = runCommand(cli() + " read disk:25 --sector 0");
    EXPECT_EQ(noDisk.exitCode, 1);

    auto usage = runCommand(cli() + " read " + shellQuote(image));  // --sector missing
    EXPECT_EQ(usage.exitCode, 2);
    auto unknown = runCommand(cli() + " frobnicate");
    EXPECT_EQ(unknown.exitCode, 2);
}

}  // namespace
}  // namespace salvage
