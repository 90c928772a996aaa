// ls, save and cat from a scanning log give what they give right after the
// scan, without SOURCE.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace salvage {
namespace {

using test::runCommand;
using test::shellQuote;

TEST(LogCommands, ListSaveAndCatFromALogWithoutScanning) {
    test::TempDir dir;
    const std::string cli = shellQuote(test::binPath("salvage-cli")) + " --quiet";
    const std::string image = shellQuote(test::fixturePath("fat16.img"));
    const std::string log = shellQuote(dir.file("scan.KVL"));
    ASSERT_EQ(runCommand(cli + " basic " + image + " --log " + log).exitCode, 0);

    auto scanned = runCommand(cli + " ls " + image + " Root/Trash");
    auto logged = runCommand(cli + " --image " + image + " ls --log " + log + " Root/Trash");
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
    EXPECT_EQ(logged.out, scanned.out);
    EXPECT_NE(logged.out.find("old list.txt"), std::string::npos);

    auto saved = runCommand(cli + " --image " + image + " save --log " + log + " --dest " +
                            shellQuote(dir.file("out")) + " Root/Work");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(test::readFile(dir.file("out/Work/fragmented.bin")).size(), 28772u);

    auto direct = runCommand(cli + " cat " + image + " Root/Work/plan.txt");
    auto fromLog = runCommand(cli + " --image " + image + " cat --log " + log + " Root/Work/plan.txt");
    ASSERT_EQ(fromLog.exitCode, 0) << fromLog.err;
    EXPECT_EQ(fromLog.out.size(), 4000u);
    EXPECT_EQ(fromLog.out, direct.out);
}

}  // namespace
}  // namespace salvage
