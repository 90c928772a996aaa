// The pure rules of saving: cleaning recovered names, the destination-name
// rule, rename proposals, conflict answers, folder creation with long paths
// and the destination check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <set>
#include <string>

#include "save/destination_check.h"
#include "save/destination_name.h"
#include "save/folder_path.h"
#include "save/name_conflict.h"
#include "save/recovered_name.h"
#include "save/save_messages.h"
#include "support/test_support.h"

namespace salvage::save {
namespace {

namespace fsys = std::filesystem;

// Answers from a script and records what was asked.
class ScriptedPrompts : public SavePrompts {
public:
    std::deque<ConflictReply> conflictReplies;
    std::deque<LongPathReply> longPathReplies;
    std::vector<std::pair<std::string, std::string>> conflictsAsked;
    std::vector<std::string> longPathsAsked;

    ConflictReply askNameConflict(const std::string& existing, const std::string& proposed) override {
        conflictsAsked.emplace_back(existing, proposed);
        if (conflictReplies.empty()) return {};
        auto reply = conflictReplies.front();
        conflictReplies.pop_front();
        if (reply.choice == ConflictReply::Choice::Rename && reply.newPath.empty()) reply.newPath = proposed;
        return reply;
    }
    LongPathReply askLongPath(const std::string& path) override {
        longPathsAsked.push_back(path);
        if (longPathReplies.empty()) return {};
        auto reply = longPathReplies.front();
        longPathReplies.pop_front();
        return reply;
    }
    ReadFailureReply askReadFailure(const std::string&, std::uint64_t) override { return ReadFailureReply::Skip; }
    void showMessage(const std::string&) override {}
    bool confirmSaved(const std::string&) override { return false; }
};

TEST(CleanRecoveredName, NoNameLeavesItsFolder) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"../evil", ".._evil"},
        {"..", "__"},
        {".", "_"},
        {"...", "___"},
        {"", "_"},
        {"a/b/c", "a_b_c"},
        {std::string("nul\0in", 6), "nul_in"},
        {"tab\there\x7f", "tab_here_"},
        {".hidden", ".hidden"},
        {"back\\slash", "back\\slash"},
        {"Grüße.txt", "Grüße.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanRecoveredName(c.in), c.out) << c.in;
}

TEST(DestinationName, ShortFormAndTheLimit) {
    EXPECT_EQ(shortFormName("VERYLONGNAME.txt"), "VERYLO~(1).TXT");
    EXPECT_EQ(shortFormName("archive.tar.gz"), "ARCHIV~(1).GZ");
    EXPECT_EQ(shortFormName("noextension"), "NOEXTE~(1)");
    EXPECT_EQ(shortFormName("longfilename.jpeg", "LONGFI~1.JPG"), "LONGFI~1.JPG");
    EXPECT_EQ(shortFormName("ÄÖÜäöüß.txt"), "ÄÖÜäöü~(1).TXT");  // cut at characters, not bytes

    // Exactly 259 characters keep the name; 260 use the short form.
    const std::string folder = "/d/" + std::string(240, 'f');   // 243 characters
    const std::string name259 = std::string(11, 'n') + ".txt";  // 243 + 1 + 15 = 259
    EXPECT_EQ(pathCharacters(folder + "/" + name259), 259u);
    EXPECT_EQ(destinationPathFor(folder, name259), folder + "/" + name259);
    const std::string name260 = std::string(12, 'n') + ".txt";
    EXPECT_EQ(destinationPathFor(folder, name260), folder + "/NNNNNN~(1).TXT");
    EXPECT_EQ(destinationPathFor(folder, name260, "NNNNNN~1.TXT"), folder + "/NNNNNN~1.TXT");

    // Characters, not bytes: 259 two-byte characters are still 259.
    const std::string wide = "/d/" + [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += "é";
        return s;
    }();
    EXPECT_EQ(pathCharacters(wide), 259u);
}

TEST(DestinationName, CraftedNamesStayInsideTheFolder) {
    EXPECT_EQ(destinationPathFor("/dest", "../evil"), "/dest/.._evil");
    EXPECT_EQ(destinationPathFor("/dest/", ".."), "/dest/__");
    EXPECT_EQ(destinationPathFor("/dest", "../../etc/passwd"), "/dest/.._.._etc_passwd");
    EXPECT_EQ(destinationPathFor("/dest", std::string(300, 'x'), "../X"), "/dest/.._X");
}

TEST(FirstNumberedName, ProposalsFollowTheLastDot) {
    const std::set<std::string> existing = {"/d/photo (2).jpg", "/d/photo (3).jpg"};
    auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/d/data", "/d/data (2)"},
        {"/d/archive.tar.gz", "/d/archive.tar (2).gz"},
        {"/d/photo.jpg", "/d/photo (4).jpg"},
        {"/d.x/noext", "/d.x/noext (2)"},  // a dot in the folder is not the name's
        {"/d/.profile", "/d/.profile (2)"},
        {"bare.txt", "bare (2).txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(firstNumberedName(c.in, exists), c.out) << c.in;
    EXPECT_EQ(firstNumberedName("/d/x", [](const std::string&) { return true; }), "");
}

// Two files of one save with one name both come back: the later one gets a
// numbered name of its own whatever the remembered answer, and only files
// that were in the destination before the save are asked about.
TEST(ResolveNameConflict, AFileOfTheSameSaveIsNeverOverwrittenNorAskedAbout) {
    std::set<std::string> existing = {"/d/before.jpg"};
    auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    for (int remembered : {answer::Overwrite, answer::OverwriteAll, answer::SkipAll, answer::RenameAll}) {
        SaveSession s;
        ScriptedPrompts p;
        s.conflictAnswer = remembered;
        existing = {"/d/before.jpg", "/d/_.JPG", "/d/_ (2).JPG"};
        s.noteCreated("/d/_.JPG");
        EXPECT_EQ(resolveNameConflict(s, p, "/d/_.JPG", exists), "/d/_ (3).JPG") << remembered;
        EXPECT_TRUE(p.conflictsAsked.empty()) << remembered;
    }
    SaveSession s;
    ScriptedPrompts p;
    p.conflictReplies.push_back({ConflictReply::Choice::Skip, false, {}});
    EXPECT_EQ(resolveNameConflict(s, p, "/d/before.jpg", exists), "");
    EXPECT_EQ(p.conflictsAsked.size(), 1u);
    s.reset();
    EXPECT_FALSE(s.createdThisSave("/d/_.JPG"));
    EXPECT_EQ(firstNumberedName("/d/noext", [](const std::string&) { return false; }), "/d/noext (2)");
}

TEST(ResolveNameConflict, RememberedAnswersAndQuestions) {
    const std::set<std::string> existing = {"/d/a.txt", "/d/a (2).txt"};
    auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    using C = ConflictReply::Choice;

    {  // No conflict: no question.
        SaveSession s;
        ScriptedPrompts p;
        EXPECT_EQ(resolveNameConflict(s, p, "/d/new.txt", exists), "/d/new.txt");
        EXPECT_TRUE(p.conflictsAsked.empty());
    }
    struct Case {
        const char* what;
        ConflictReply reply;
        std::string result;
        int answer;
        bool stop;
    } cases[] = {
        {"overwrite", {C::Overwrite, false, {}}, "/d/a.txt", answer::Overwrite, false},
        {"overwrite all", {C::Overwrite, true, {}}, "/d/a.txt", answer::OverwriteAll, false},
        {"skip", {C::Skip, false, {}}, "", answer::Skip, false},
        {"skip all", {C::Skip, true, {}}, "", answer::SkipAll, false},
        {"rename", {C::Rename, false, {}}, "/d/a (3).txt", answer::Rename, false},
        {"rename all", {C::Rename, true, {}}, "/d/a (3).txt", answer::RenameAll, false},
        {"edited rename", {C::Rename, false, "/d/mine.txt"}, "/d/mine.txt", answer::Rename, false},
        {"cancel", {C::Cancel, false, {}}, "", answer::SkipAll, true},
    };
    for (const auto& c : cases) {
        SaveSession s;
        ScriptedPrompts p;
        p.conflictReplies.push_back(c.reply);
        EXPECT_EQ(resolveNameConflict(s, p, "/d/a.txt", exists), c.result) << c.what;
        ASSERT_EQ(p.conflictsAsked.size(), 1u) << c.what;
        EXPECT_EQ(p.conflictsAsked[0].second, "/d/a (3).txt") << c.what;
        EXPECT_EQ(s.conflictAnswer, c.answer) << c.what;
        EXPECT_EQ(s.stopRequested.load(), c.stop) << c.what;
    }
    // The "all" answers decide without a question; the single ones ask again.
    for (int remembered : {answer::OverwriteAll, answer::SkipAll, answer::RenameAll, answer::Skip}) {
        SaveSession s;
        ScriptedPrompts p;
        s.conflictAnswer = remembered;
        p.conflictReplies.push_back({C::Overwrite, false, {}});
        const std::string out = resolveNameConflict(s, p, "/d/a.txt", exists);
        const bool asked = !p.conflictsAsked.empty();
        EXPECT_EQ(asked, remembered == answer::Skip) << remembered;
        if (remembered == answer::RenameAll) {
            EXPECT_EQ(out, "/d/a (3).txt");
        }
        if (remembered == answer::SkipAll) {
            EXPECT_EQ(out, "");
        }
    }
    {  // Quiet mode overwrites without a question.
        SaveSession s;
        ScriptedPrompts p;
        s.quietMode = true;
        EXPECT_EQ(resolveNameConflict(s, p, "/d/a.txt", exists), "/d/a.txt");
        EXPECT_TRUE(p.conflictsAsked.empty());
    }
}

TEST(CreateFolderPath, CreatesAncestorsAndRedirectsLongComponents) {
    test::TempDir tmp;
    SaveSession s;
    ScriptedPrompts p;
    const std::string deep = tmp.file("a/b/c");
    EXPECT_EQ(createFolderPath(s, p, deep + "/"), deep);
    EXPECT_TRUE(fsys::is_directory(deep));
    EXPECT_EQ(createFolderPath(s, p, deep), deep);  // already there

    // A regular file in the way: not a folder, nothing to redirect.
    test::writeFile(tmp.file("file"), {1});
    EXPECT_EQ(createFolderPath(s, p, tmp.file("file/sub")), "");
    EXPECT_TRUE(p.longPathsAsked.empty());

    // A component longer than the file system takes: asked; redirected to
    // the chosen folder + the same name, which is still too long: asked again.
    const std::string longName(300, 'L');
    const std::string redirect = tmp.file("elsewhere");
    p.longPathReplies.push_back({LongPathReply::Choice::Browse, false, redirect});
    EXPECT_EQ(createFolderPath(s, p, tmp.file("x/" + longName + "/child")), "");
    ASSERT_EQ(p.longPathsAsked.size(), 2u);
    EXPECT_EQ(p.longPathsAsked[0], tmp.file("x/" + longName));
    EXPECT_EQ(p.longPathsAsked[1], redirect + "/" + longName);
    EXPECT_EQ(s.redirectFolder, redirect + "/");
    EXPECT_FALSE(s.longPathDecided);

    // A path longer than the system takes: the prefix that crosses the limit
    // goes to the redirect folder and the rest of the path follows under it.
    p.longPathsAsked.clear();
    p.longPathReplies.push_back({LongPathReply::Choice::Browse, true, redirect});
    std::string tooLong = tmp.file("deep");
    for (int i = 0; i < 20; ++i) tooLong += "/" + std::string(250, static_cast<char>('a' + i));
    const std::string got = createFolderPath(s, p, tooLong + "/leaf");
    ASSERT_EQ(p.longPathsAsked.size(), 1u);
    EXPECT_TRUE(s.longPathDecided);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.rfind(redirect + "/", 0), 0u) << got;
    EXPECT_EQ(lastComponent(got), "leaf");
    EXPECT_TRUE(fsys::is_directory(got));
}

TEST(ResolveLongPath, RememberedDecisions) {
    test::TempDir tmp;
    {  // Ignore with the tick: later items are skipped without a question.
        SaveSession s;
        ScriptedPrompts p;
        p.longPathReplies.push_back({LongPathReply::Choice::Ignore, true, {}});
        EXPECT_EQ(resolveLongPath(s, p, "/x/too/long"), "");
        EXPECT_TRUE(s.longPathDecided && s.ignoreLongPaths);
        EXPECT_EQ(resolveLongPath(s, p, "/x/other"), "");
        EXPECT_EQ(p.longPathsAsked.size(), 1u);
    }
    {  // Browse with the tick: the folder becomes the destination root, and
       // later items go there without a question.
        SaveSession s;
        ScriptedPrompts p;
        s.destinationRoot = "/old/";
        p.longPathReplies.push_back({LongPathReply::Choice::Browse, true, tmp.file("new")});
        EXPECT_EQ(resolveLongPath(s, p, "/x/too/long/Photos"), tmp.file("new/Photos"));
        EXPECT_EQ(s.destinationRoot, tmp.file("new") + "/");
        EXPECT_EQ(resolveLongPath(s, p, "/x/Music/"), tmp.file("new/Music"));
        EXPECT_TRUE(fsys::is_directory(tmp.file("new/Music")));
        EXPECT_EQ(p.longPathsAsked.size(), 1u);
    }
    {  // Quiet mode never asks.
        SaveSession s;
        ScriptedPrompts p;
        s.quietMode = true;
        EXPECT_EQ(resolveLongPath(s, p, "/x"), "");
        EXPECT_TRUE(p.longPathsAsked.empty());
    }
}

TEST(CheckDestination, CreatableAndWritable) {
    test::TempDir tmp;
    EXPECT_EQ(checkDestination(tmp.file("new/folder")), std::nullopt);
    EXPECT_TRUE(fsys::is_directory(tmp.file("new/folder")));
    EXPECT_FALSE(fsys::exists(tmp.file("new/folder/kvsave")));  // the probe is removed

    fsys::create_directories(tmp.file("has/kvsave"));  // an existing probe folder is fine
    EXPECT_EQ(checkDestination(tmp.file("has")), std::nullopt);
    EXPECT_TRUE(fsys::exists(tmp.file("has/kvsave")));

    test::writeFile(tmp.file("plain"), {1});
    EXPECT_EQ(checkDestination(tmp.file("plain")), std::string(msg::InvalidDestination));
    EXPECT_EQ(checkDestination(tmp.file("plain/below")), std::string(msg::InvalidDestination));
    EXPECT_EQ(checkDestination(""), std::string(msg::InvalidDestination));
    EXPECT_EQ(checkDestination("/proc/1"), std::string(msg::InvalidDestination));  // no folders can be made there
}

}  // namespace
}  // namespace salvage::save
