#include "app/startup.h"

#include <gtest/gtest.h>

#include "platform/program_paths.h"
#include "support/test_support.h"

namespace salvage::app {
namespace {

TEST(CommandLine, PendingLogPath) {
    struct Case {
        const char* commandLine;
        const char* expected;
    } cases[] = {
        {"\"/home/ann/My Scans/card.KVL\"", "/home/ann/My Scans/card.KVL"},
        {"   \t  ", ""},
        {"", ""},
        {"  /tmp/a.KVL  ", "/tmp/a.KVL"},
        {"\"/tmp/a.KVL", "/tmp/a.KVL"},   // quote at the start only
        {"/tmp/a.KVL\"", "/tmp/a.KVL"},   // quote at the end only
        {"\"\"", ""},
        {"/tmp/\"odd\"/a.KVL", "/tmp/\"odd\"/a.KVL"},  // inner quotes stay
    };
    for (const auto& c : cases) EXPECT_EQ(pendingLogPathFromCommandLine(c.commandLine), c.expected) << c.commandLine;
}

TEST(ProgramPaths, FolderAndBaseName) {
    EXPECT_EQ(platform::folderOfProgram("/opt/salvage/bin/salvage"), "/opt/salvage/bin");
    EXPECT_EQ(platform::folderOfProgram("salvage"), "/");
    EXPECT_EQ(platform::baseNameOfProgram("/opt/salvage/bin/salvage"), "salvage");
    EXPECT_EQ(platform::baseNameOfProgram("/opt/salvage/bin/salvage.exe"), "salvage");
    EXPECT_EQ(platform::baseNameOfProgram("C:/Tools/Salvage.EXE"), "Salvage");
    EXPECT_EQ(platform::baseNameOfProgram("/usr/bin/sal"), "sal");  // short names are not cut
}

TEST(ProgramPaths, PrivateTempFolderIsOwnedAndClosed) {
    Error error;
    const std::string folder = platform::privateTempFolder(&error);
    ASSERT_FALSE(folder.empty()) << error;
    auto perms = std::filesystem::status(folder).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(Profile, DefaultsAndLogFilter) {
    ProductProfile p = defaultProfile();
    EXPECT_EQ(p.logExtension, "KVL");
    EXPECT_TRUE(p.signatureModeEnabled);
    EXPECT_FALSE(p.photoModeEnabled);
    EXPECT_FALSE(p.videoModeEnabled);
    EXPECT_FALSE(p.allDisksProfile);
    EXPECT_EQ(scanLogFilter(p), "Scanning Log File (*.KVL)|*.KVL|");
}

class DefinitionFileCheck : public ::testing::Test {
protected:
    test::TempDir dir;
    void create(const char* name) { test::writeFile(dir.file(name), {'x'}); }
};

TEST_F(DefinitionFileCheck, AllPresentPasses) {
    create("QMTSig.dll");
    create("QMTSigAdv.dll");
    EXPECT_EQ(checkDefinitionFiles(defaultProfile(), dir.path().string()), std::nullopt);
}

TEST_F(DefinitionFileCheck, MissingThoroughSignatureFileEndsStartUp) {
    create("QMTSig.dll");
    auto message = checkDefinitionFiles(defaultProfile(), dir.path().string());
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Couldn't open source file: No such file or directory");
}

TEST_F(DefinitionFileCheck, OnlyEnabledModesAreChecked) {
    ProductProfile p = defaultProfile();
    p.signatureModeEnabled = false;
    EXPECT_EQ(checkDefinitionFiles(p, dir.path().string()), std::nullopt);
    p.photoModeEnabled = true;
    EXPECT_TRUE(checkDefinitionFiles(p, dir.path().string()));
}

TEST(ShippedDefinitionFiles, AreBesideTheBinaries) {
    EXPECT_EQ(checkDefinitionFiles(defaultProfile(), SALVAGE_BIN_DIR), std::nullopt);
    ProductProfile all = defaultProfile();
    all.photoModeEnabled = all.videoModeEnabled = true;
    EXPECT_EQ(checkDefinitionFiles(all, SALVAGE_BIN_DIR), std::nullopt);
}

}  // namespace
}  // namespace salvage::app
