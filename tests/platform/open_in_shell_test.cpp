// Handing a path to the desktop's opener: the opener is never waited for
// beyond a short answer window, a quick refusal or a missing opener is told
// apart from an opening, and a vanished path is "Does not exist.".

#include "platform/open_in_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace salvage::platform {
namespace {

namespace fsys = std::filesystem;
using std::chrono::milliseconds;

// An opener script: records its argument in `log`, then runs `body`.
std::string makeOpener(test::TempDir& tmp, const std::string& name, const std::string& body) {
    const std::string script = tmp.file(name);
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << tmp.file("log") << "'\n" << body << "\n";
    fsys::permissions(script, fsys::perms::owner_all);
    return script;
}

std::string firstLine(const std::string& file) {
    std::string line;
    std::ifstream in(file);
    std::getline(in, line);
    return line;
}

TEST(OpenInShell, OutcomesOfTheOpener) {
    struct Case {
        const char* name;
        const char* body;  // empty: the opener does not exist
        bool folder;
        ShellOpenOutcome outcome;
    };
    const Case cases[] = {
        {"accepts", "exit 0", false, ShellOpenOutcome::Opened},
        {"refuses-files", "[ -d \"$1\" ]", false, ShellOpenOutcome::NoProgram},
        {"refuses-files", "[ -d \"$1\" ]", true, ShellOpenOutcome::Opened},
        {"no-association", "exit 3", false, ShellOpenOutcome::NoProgram},
        // A viewer that stays open: handed over, not waited for.
        {"blocks", "sleep 5", false, ShellOpenOutcome::Opened},
        {"missing", "", false, ShellOpenOutcome::NoOpener},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.folder ? " (folder)" : ""));
        test::TempDir tmp;
        test::writeFile(tmp.file("file.xyz"), {1});
        const std::string opener = *c.body ? makeOpener(tmp, c.name, c.body) : tmp.file("no-such-opener");
        const std::string target = c.folder ? tmp.path().string() : tmp.file("file.xyz");

        const auto started = std::chrono::steady_clock::now();
        const ShellOpenResult result = openInShell(target, opener, milliseconds(300));
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.opened, c.outcome == ShellOpenOutcome::Opened);
        EXPECT_TRUE(result.message.empty());
        EXPECT_LT(took, milliseconds(2000));
        if (*c.body) {
            EXPECT_EQ(firstLine(tmp.file("log")), target);
        }
    }
}

TEST(OpenInShell, AVanishedPathIsNotHandedOver) {
    test::TempDir tmp;
    const ShellOpenResult result = openInShell(tmp.file("nothing"), "/bin/true");
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.outcome, ShellOpenOutcome::Missing);
    EXPECT_EQ(result.message, "Does not exist.");
}

TEST(OpenInShell, ProgramsAndFolders) {
    EXPECT_TRUE(programAvailable("sh"));
    EXPECT_TRUE(programAvailable("/bin/sh"));
    EXPECT_FALSE(programAvailable("surely-no-such-program-here"));
    EXPECT_FALSE(programAvailable("/etc/passwd"));  // not executable
    EXPECT_FALSE(programAvailable(""));

    EXPECT_EQ(containingFolder("/tmp/x/KVRC1.jpg"), "/tmp/x");
    EXPECT_EQ(containingFolder("/KVRC1.jpg"), "/");
    EXPECT_EQ(containingFolder("KVRC1.jpg"), ".");
}

}  // namespace
}  // namespace salvage::platform
