// Ctrl+C on every long command, as a user presses it while the command reads
// a slow disk: the command ends with status 4 and one line on standard
// error saying it stopped, its output (text or JSON) says so too, and a
// scanning log written with --log is marked stopped, as `log info` tells.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/failing_mount.h"
#include "support/test_support.h"

extern char** environ;

namespace salvage {
namespace {

using json = nlohmann::json;
using test::shellQuote;

std::string cli() { return shellQuote(test::binPath("salvage-cli")); }

std::string textOf(const std::string& path) {
    const auto bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Stopped {
    int exitStatus = -1;
    std::string out, err;
};

// Runs `args` on the command line, waits until its progress line with
// `label` shows (the command is inside its long part and catches Ctrl+C
// from then on), sends SIGINT and waits for the end.
Stopped interrupt(const test::TempDir& dir, const std::string& args, const std::string& label) {
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    // The last command's progress lines must not be taken for this one's.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    std::vector<std::string> words = {"/bin/sh", "-c",
                                      "exec " + cli() + " " + args + " >" + shellQuote(out) + " 2>" + shellQuote(err)};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Stopped r;
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        const std::string text = textOf(err);
        if (text.rfind(label + ": ", 0) == 0 || text.find("\n" + label + ": ") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(pid, SIGINT);
        if (::waitpid(pid, &status, 0) != pid) return r;
    }
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    r.out = textOf(out);
    r.err = textOf(err);
    return r;
}

// The last line of standard error (the progress lines come before it).
std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto cut = t.rfind('\n');
    return cut == std::string::npos ? t : t.substr(cut + 1);
}

TEST(CtrlC, EveryLongCommandEndsStoppedWithStatusFourAndSaysSo) {
    test::TempDir dir;
    // A small FAT16 card whose reads past its file system's own areas take
    // 300 ms each: every command below runs for seconds.
    const std::string image = test::fixturePath("card_dated.img");
    test::FailingMount mount(image, {}, {{128, 16384, 300}});
    if (!mount.available()) GTEST_SKIP() << mount.skipReason();
    const std::string disk = shellQuote(mount.device());
    const std::string log = dir.file("scan.kvl");

    struct Case {
        const char* what;
        std::string args;
        const char* label;    // of the progress line of the part to stop
        const char* endLine;  // in the last line of standard error
        bool json;            // stdout is one JSON document with "stopped": true
        const char* outText;  // else: in the text output ("" none asked)
        bool log;             // a scanning log is written and marked stopped
    };
    const std::vector<Case> cases = {
        {"basic", "basic " + disk + " --json --log " + shellQuote(log), "basic", "basic: stopped at sector", true, "",
         true},
        {"deep", "deep " + disk + " --fs FAT16 --log " + shellQuote(log), "deep", "deep: stopped at sector", false,
         "Recovery is stopped at sector", true},
        {"partitions", "partitions " + disk + " --mode advanced --json", "partitions", "partition search stopped", true,
         "", false},
        {"carve", "carve " + disk + " --mode photo --json --dest " + shellQuote(dir.file("carved")), "carve",
         "carve: stopped at sector", true, "", false},
        {"save", "save " + disk + " --dest " + shellQuote(dir.file("saved")), "save", "save stopped:", false,
         "not written: the save had stopped", false},
        {"save --deep", "save " + disk + " --deep --fs FAT16 --json --dest " + shellQuote(dir.file("saved-deep")),
         "save", "save stopped:", true, "", false},
        {"image", "image " + disk + " --out " + shellQuote(dir.file("copy.img")), "image", "image: stopped:", false, "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        const Stopped r = interrupt(dir, c.args, c.label);
        EXPECT_EQ(r.exitStatus, 4) << r.err;
        EXPECT_NE(lastLine(r.err).find(c.endLine), std::string::npos) << r.err;
        EXPECT_EQ(lastLine(r.err).rfind("salvage-cli: ", 0), 0u) << r.err;
        // "stopped at sector N of M" names where the work was, not its end.
        unsigned long long at = 0, end = 0;
        if (const auto p = lastLine(r.err).find("stopped at sector "); p != std::string::npos) {
            ASSERT_EQ(std::sscanf(lastLine(r.err).c_str() + p, "stopped at sector %llu of %llu", &at, &end), 2)
                << r.err;
            EXPECT_LT(at, end) << r.err;
        }
        if (c.json) {
            const json doc = json::parse(r.out, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << r.out;
            EXPECT_EQ(doc.value("stopped", false), true) << r.out;
        } else if (*c.outText) {
            EXPECT_NE(r.out.find(c.outText), std::string::npos) << r.out;
        }
        if (c.log) {
            const auto info = test::runCommand(cli() + " log info " + shellQuote(log));
            EXPECT_EQ(info.exitCode, 0) << info.err;
            EXPECT_NE(info.out.find("scan: stopped at sector"), std::string::npos) << info.out;
            const auto infoJson = test::runCommand(cli() + " log info " + shellQuote(log) + " --json");
            EXPECT_EQ(json::parse(infoJson.out).value("stopped", false), true) << infoJson.out;
        }
    }
}

}  // namespace
}  // namespace salvage
