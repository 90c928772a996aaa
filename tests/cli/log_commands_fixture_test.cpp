// ls, save and cat from a scanning log give what they give right after the
// scan, without SOURCE.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A log is whole or refused: logs the program wrote (Basic NTFS, Basic
// FAT16, Deep exFAT), cut at their records' marks (the trailer after the
// last section), inside them, inside the sections or after one byte, are
// refused by every command that reads them with one line that says so; the
// intact log is read.
TEST(LogCommands, CutLogsAreRefusedWithOneLineAndWholeOnesRead) {
    test::TempDir dir;
    const std::string cli = shellQuote(test::binPath("salvage-cli")) + " --quiet";
    struct Scan {
        const char* image;
        const char* command;
    } scans[] = {{"ntfs.img", "basic"}, {"fat16.img", "basic"}, {"exfat.img", "deep --fs exFAT"}};
    for (const Scan& scan : scans) {
        SCOPED_TRACE(scan.image);
        const std::string image = shellQuote(test::fixturePath(scan.image));
        const std::string logPath = dir.file("scan.KVL");
        ASSERT_EQ(runCommand(cli + " " + scan.command + " " + image + " --log " + shellQuote(logPath)).exitCode, 0);
        const std::vector<std::uint8_t> log = test::readFile(logPath);
        ASSERT_EQ(runCommand(cli + " log info " + shellQuote(logPath)).exitCode, 0);

        std::vector<std::size_t> cuts = {1, log.size() / 2, log.size() - 1};
        const std::string mark = "KVR_ENTRY_FLAGS";
        std::vector<std::uint8_t> wide;
        for (char ch : mark) wide.insert(wide.end(), {static_cast<std::uint8_t>(ch), 0});
        const auto at = std::search(log.begin(), log.end(), wide.begin(), wide.end());
        if (std::string(scan.image) != "fat16.img") {
            ASSERT_NE(at, log.end());
            const auto trailer = static_cast<std::size_t>(at - log.begin()) - 4;  // the text's length prefix
            cuts.push_back(trailer);
            cuts.push_back(trailer + 4 + wide.size() + 4);
        } else {
            EXPECT_EQ(at, log.end());  // no file records, no marks
        }
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(cut);
            const std::string cutPath = dir.file("cut.KVL");
            test::writeFile(cutPath, std::vector<std::uint8_t>(log.begin(), log.begin() + static_cast<long>(cut)));
            for (const std::string& command : {"log info " + shellQuote(cutPath),
                                              "--image " + image + " ls --log " + shellQuote(cutPath)}) {
                const auto r = runCommand(cli + " " + command);
                EXPECT_EQ(r.exitCode, 1) << command;
                EXPECT_NE(r.err.find(cutPath), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(" is invalid"), std::string::npos) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                EXPECT_TRUE(r.out.empty()) << r.out;
            }
        }
    }
}

}  // namespace
}  // namespace salvage
