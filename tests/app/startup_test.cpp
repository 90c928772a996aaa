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
    // The build's profile: all five modes unless built with the basic one.
    EXPECT_EQ(p.photoModeEnabled, fullProfileBuild());
    EXPECT_EQ(p.videoModeEnabled, fullProfileBuild());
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
    EXPECT_EQ(checkDefinitionFiles(basicProfile(), dir.path().string()), std::nullopt);
}

TEST_F(DefinitionFileCheck, MissingThoroughSignatureFileEndsStartUp) {
    create("QMTSig.dll");
    auto message = checkDefinitionFiles(basicProfile(), dir.path().string());
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Couldn't open source file: No such file or directory");
}

TEST_F(DefinitionFileCheck, OnlyEnabledModesAreChecked) {
    ProductProfile p = basicProfile();
    p.signatureModeEnabled = false;
    EXPECT_EQ(checkDefinitionFiles(p, dir.path().string()), std::nullopt);
    p.photoModeEnabled = true;
    EXPECT_TRUE(checkDefinitionFiles(p, dir.path().string()));
}

std::string photoRecord(const std::string& extension, const std::string& header, const std::string& offset = "1") {
    return "Extension : " + extension + "\nMaximum Size : 100\nHeader : " + header + "\nHeader Offset : " + offset +
           "\nFooter : -\nDescription : Test\n";
}

class DefinitionStartUp : public DefinitionFileCheck {
protected:
    search::signature::SignatureDefinitions definitions;
    ProductProfile photo = [] {
        ProductProfile p = basicProfile();
        p.photoModeEnabled = true;
        return p;
    }();
    void write(const char* name, const std::string& text) {
        test::writeFile(dir.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(DefinitionStartUp, PhotoFilesFillTheirListsAndRefusalsComeBack) {
    write("QMTExt2.dll",
          photoRecord(".JPG", "FFD8FFE0") + photoRecord(".PNG", "89504E47") + photoRecord(".GIF", "474946", "0"));
    write("QMTExt2Adv.dll", photoRecord(".BMP", "000000003600000028000000", "7") + "Extension : .TIF\n");
    create("QMTSig.dll");
    create("QMTSigAdv.dll");

    for (int run = 0; run < 2; ++run) {  // a second start-up does not add the records again
        const DefinitionStartup result = loadDefinitionFiles(photo, dir.path().string(), definitions);
        EXPECT_EQ(result.failure, std::nullopt);
        EXPECT_EQ(result.refusals, (std::vector<std::string>{
                                       "QMTExt2.dll, line 16: header offset 0 is below 1",
                                       "QMTExt2Adv.dll, line 7: the record is cut short by the end of the file (1 of 6 "
                                       "lines)"}));
        EXPECT_EQ(definitions.photoGeneral.records.size(), 2u);
        EXPECT_EQ(definitions.photoGeneral.offsets, (std::vector<std::int32_t>{1}));
        ASSERT_EQ(definitions.photoThorough.records.size(), 1u);
        EXPECT_EQ(definitions.photoThorough.records[0].extension, ".BMP");
    }
    const std::string message =
        refusedDefinitionsMessage(loadDefinitionFiles(photo, dir.path().string(), definitions).refusals);
    EXPECT_NE(message.find("\nQMTExt2.dll, line 16: header offset 0 is below 1"), std::string::npos) << message;
    EXPECT_NE(message.find("\nQMTExt2Adv.dll, line 7: "), std::string::npos) << message;
}

TEST_F(DefinitionStartUp, APhotoFileThatCannotBeOpenedEndsStartUp) {
    write("QMTExt2.dll", photoRecord(".JPG", "FFD8FFE0"));
    create("QMTSig.dll");
    create("QMTSigAdv.dll");
    const DefinitionStartup result = loadDefinitionFiles(photo, dir.path().string(), definitions);
    EXPECT_EQ(result.failure, "Couldn't open source file: No such file or directory");
    EXPECT_EQ(definitions.photoGeneral.records.size(), 1u);  // read before the thorough file failed
}

TEST_F(DefinitionStartUp, WithoutPhotoOnlyTheCheckRuns) {
    write("QMTExt2.dll", "not a definition\n");
    create("QMTSig.dll");
    create("QMTSigAdv.dll");
    DefinitionStartup result = loadDefinitionFiles(basicProfile(), dir.path().string(), definitions);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_TRUE(result.refusals.empty());
    EXPECT_TRUE(definitions.photoGeneral.empty());

    // The check still covers the other modes after the Photo files load.
    write("QMTExt2Adv.dll", "");
    std::filesystem::remove(dir.file("QMTSigAdv.dll"));
    result = loadDefinitionFiles(photo, dir.path().string(), definitions);
    EXPECT_EQ(result.failure, "Couldn't open source file: No such file or directory");
}

TEST(DefinitionFolder, TheProgramsOwnFolderFirstThenTheInstalledOne) {
    test::TempDir dir;
    const std::string own = dir.file("bin");
    const std::string installed = dir.file("share");
    const std::string partial = dir.file("partial");
    const ProductProfile profile = basicProfile();
    for (const std::string& folder : {own, installed, partial}) std::filesystem::create_directory(folder);
    const auto fill = [&](const std::string& folder) {
        for (const std::string& name : profile.definitionFiles)
            test::writeFile(definitionFilePath(folder, name), {'x'});
    };
    // A folder short of one file is not taken: a mode would fail to start.
    fill(partial);
    std::filesystem::remove(definitionFilePath(partial, profile.definitionFiles.back()));

    EXPECT_EQ(definitionFolder(profile, own, installed), own) << "neither holds them: the start-up check names it";
    EXPECT_EQ(definitionFolder(profile, own, partial), own);
    EXPECT_EQ(definitionFolder(profile, own, ""), own);
    fill(installed);
    EXPECT_EQ(definitionFolder(profile, own, installed), installed);
    EXPECT_EQ(definitionFolder(profile, partial, installed), installed);
    fill(own);
    EXPECT_EQ(definitionFolder(profile, own, installed), own);
}

TEST(DefinitionFolder, InstalledBesideTheProgramsFolder) {
    EXPECT_EQ(installedDefinitionFolder("/usr/bin"), "/usr/share/salvage/definitions");
    EXPECT_EQ(installedDefinitionFolder("/opt/salvage/bin"), "/opt/salvage/share/salvage/definitions");
}

TEST(ShippedDefinitionFiles, AreBesideTheBinaries) {
    EXPECT_EQ(checkDefinitionFiles(defaultProfile(), SALVAGE_BIN_DIR), std::nullopt);
    ProductProfile all = defaultProfile();
    all.photoModeEnabled = all.videoModeEnabled = true;
    EXPECT_EQ(checkDefinitionFiles(all, SALVAGE_BIN_DIR), std::nullopt);

    search::signature::SignatureDefinitions definitions;
    const DefinitionStartup loaded = loadDefinitionFiles(all, SALVAGE_BIN_DIR, definitions);
    EXPECT_EQ(loaded.failure, std::nullopt);
    EXPECT_TRUE(loaded.refusals.empty());
    EXPECT_FALSE(definitions.photoGeneral.empty());
    EXPECT_GT(definitions.photoThorough.records.size(), definitions.photoGeneral.records.size());
}

}  // namespace
}  // namespace salvage::app
