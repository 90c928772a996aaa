#include "platform/log_association.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace salvage::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string keyValue(const std::string& file, const std::string& key) {
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// Reads an Exec value back as a desktop reads it: the key file's string
// escapes first, then the quoting of arguments, then %% as a literal %.
std::vector<std::string> execArguments(const std::string& value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            unescaped += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string arg;
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < unescaped.size() &&
                std::string("\"`$\\").find(unescaped[i + 1]) != std::string::npos) {
                arg += unescaped[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                arg += c;
            }
        } else if (c == '"') {
            inQuotes = any = true;
        } else if (c == ' ') {
            if (any) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            // Outside quotes only plain characters may stand.
            EXPECT_EQ(std::string(" \t\n\"'\\><~|&;$*?#()`").find(c), std::string::npos) << value;
            arg += c;
            any = true;
        }
    }
    EXPECT_FALSE(inQuotes) << value;
    if (any) args.push_back(arg);
    for (auto& a : args) {
        if (a == "%f") continue;
        std::string out;
        for (std::size_t i = 0; i < a.size(); ++i) {
            out += a[i];
            if (a[i] == '%') {
                EXPECT_TRUE(i + 1 < a.size() && a[i + 1] == '%') << "lone % in " << value;
                ++i;
            }
        }
        a = out;
    }
    return args;
}

struct LogAssociationTest : ::testing::Test {
    test::TempDir dir;
    fs::path dataHome() const { return dir.path() / "share"; }
    fs::path mimeFile() const { return dataHome() / "mime" / "packages" / "salvage-scanning-log.xml"; }
    fs::path desktopFile() const { return dataHome() / "applications" / "salvage-scanning-log.desktop"; }
};

TEST_F(LogAssociationTest, WritesTheTypeAndAnEntryThatOpensTheFileWithTheProgram) {
    ASSERT_EQ(registerLogAssociation("/opt/salvage/bin/salvage", "KVL", dataHome().string()), std::nullopt);

    const std::string mime = slurp(mimeFile());
    EXPECT_NE(mime.find("<mime-type type=\"application/x-salvage-scanning-log\">"), std::string::npos);
    EXPECT_NE(mime.find("<comment>Scanning Log File</comment>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.kvl\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.KVL\"/>"), std::string::npos);

    const std::string desktop = slurp(desktopFile());
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(keyValue(desktop, "Type"), "Application");
    EXPECT_EQ(keyValue(desktop, "MimeType"), "application/x-salvage-scanning-log;");
    EXPECT_EQ(execArguments(keyValue(desktop, "Exec")), (std::vector<std::string>{"/opt/salvage/bin/salvage", "%f"}));

    // Written again on every start; no temporary files stay behind.
    ASSERT_EQ(registerLogAssociation("/usr/bin/salvage", "KVL", dataHome().string()), std::nullopt);
    EXPECT_EQ(execArguments(keyValue(slurp(desktopFile()), "Exec")),
              (std::vector<std::string>{"/usr/bin/salvage", "%f"}));
    for (const auto& folder : {mimeFile().parent_path(), desktopFile().parent_path()})
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << folder;
}

// The installed package carries the same file type system-wide, and its
// desktop entry opens that type: what the program writes and what is
// installed say the same.
TEST_F(LogAssociationTest, TheInstalledTypeIsTheOneTheProgramWrites) {
    ASSERT_EQ(registerLogAssociation("/usr/bin/salvage", "KVL", dataHome().string()), std::nullopt);
    const fs::path packaging = fs::path(SALVAGE_SOURCE_DIR) / "packaging";
    EXPECT_EQ(slurp(packaging / "salvage-scanning-log.xml"), slurp(mimeFile()));
    const std::string installed = slurp(packaging / "salvage.desktop");
    EXPECT_EQ(keyValue(installed, "MimeType"), keyValue(slurp(desktopFile()), "MimeType"));
    EXPECT_EQ(execArguments(keyValue(installed, "Exec")), (std::vector<std::string>{"salvage", "%f"}));
}

TEST_F(LogAssociationTest, ProgramPathsWithShellCharactersStayOneArgument) {
    const std::string paths[] = {
        "/home/ann/My Programs/salvage",     "/home/ann/it's \"here\"/salvage",       "/tmp/a\\b/$HOME/`id`/salvage",
        "/tmp/100% sure;rm -rf ~ &/salvage", "/home/\xC3\xA4nn/#1 (copy)/*?/salvage",
    };
    for (const auto& path : paths) {
        ASSERT_EQ(registerLogAssociation(path, "KVL", dataHome().string()), std::nullopt) << path;
        const std::string desktop = slurp(desktopFile());
        EXPECT_EQ(std::count(desktop.begin(), desktop.end(), '\n'), 9) << path;  // still nine lines
        EXPECT_EQ(execArguments(keyValue(desktop, "Exec")), (std::vector<std::string>{path, "%f"})) << path;
    }
    EXPECT_EQ(desktopExecArgument("/a b/\"c\""), "\"/a b/\\\\\"c\\\\\"\"");
    EXPECT_EQ(desktopExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");  // four backslashes for one
}

TEST_F(LogAssociationTest, RefusesWhatCannotBeWrittenSafely) {
    struct Case {
        std::string program, extension, dataHome;
    } cases[] = {
        {"/opt/sal\nExec=/bin/evil", "KVL", dataHome().string()},  // a second line
        {"/opt/sal\x01vage", "KVL", dataHome().string()},
        {"/opt/\xFF\xFEsalvage", "KVL", dataHome().string()},  // not UTF-8
        {"/opt/\xC3", "KVL", dataHome().string()},             // cut short
        {"salvage", "KVL", dataHome().string()},               // looked up on PATH
        {"/opt/salvage", "K\"L", dataHome().string()},
        {"/opt/salvage", "", dataHome().string()},
        {"/opt/salvage", "KVL", "relative/share"},
        {"/opt/salvage", "KVL", ""},
    };
    for (const auto& c : cases) {
        const auto failure = registerLogAssociation(c.program, c.extension, c.dataHome);
        ASSERT_TRUE(failure.has_value()) << c.program << " " << c.extension << " " << c.dataHome;
        EXPECT_FALSE(failure->empty());
        EXPECT_FALSE(fs::exists(desktopFile()));
        EXPECT_FALSE(fs::exists(mimeFile()));
    }
}

TEST_F(LogAssociationTest, AFolderThatCannotBeCreatedIsReported) {
    std::ofstream(dir.path() / "file") << "x";  // a file where the data folder should be
    const auto failure = registerLogAssociation("/opt/salvage", "KVL", (dir.path() / "file").string());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("file"), std::string::npos) << *failure;
}

TEST(UserDataHome, PrefersAnAbsoluteXdgDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(userDataHome(), "/srv/data");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the base-directory rules say
    EXPECT_EQ(userDataHome(), "/home/ann/.local/share");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(userDataHome(), std::nullopt);

    savedXdg ? ::setenv("XDG_DATA_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace salvage::platform
