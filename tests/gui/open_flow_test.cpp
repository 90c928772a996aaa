// Opening a recovered file from the file list of a Basic Search of the FAT32
// fixture: the copy is written once into the temporary folder and handed to
// the shell; opening it again reuses the copy; a folder row selects its folder.

#include "gui/save/open_flow.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/fixture_volume.h"
#include "gui/save_dialog_driver.h"
#include "search/basic/folder_contents.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace fsys = std::filesystem;

std::string sha256Of(const std::string& path) {
    return salvage::test::runCommand("sha256sum " + salvage::test::shellQuote(path)).out.substr(0, 64);
}

struct OpenFlowTest : ::testing::Test {
    salvage::test::TempDir temporary;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    salvage::test::Manifest manifest = salvage::test::loadManifest("fat32");
    QWidget screen;
    OpenFlow flow{*context, prompt, &screen};
    std::vector<std::string> opened;
    std::vector<results::FileRow> rootRows;

    void SetUp() override {
        search::startBasicScan(state, test::attachFixtureVolume(*context, manifest, "fat32.img", "FAT32"));
        ASSERT_TRUE(search::runBasicScan(context->reader, state));
        rootRows = search::listFolderContents(context->reader, state, state.records.tree.firstItem()).rows;
        context->openCopies = std::make_unique<save::OpenCopies>(temporary.file("private"));
        flow.setShellOpener([this](const std::string& path) {
            opened.push_back(path);
            return platform::ShellOpenResult{true, {}};
        });
        screen.show();
    }
    void TearDown() override { context->reader.closeDevice(); }

    const results::FileRow& row(const std::string& name) {
        for (const auto& r : rootRows)
            if (r[results::col::Name] == name) return r;
        ADD_FAILURE() << "no row " << name;
        return rootRows.front();
    }
};

TEST_F(OpenFlowTest, WritesOneCopyAndReusesItWhenOpenedAgain) {
    QSignalSpy status(&flow, &OpenFlow::statusTextChanged);
    QSignalSpy busy(&flow, &OpenFlow::busyChanged);
    flow.openRow(state, row("report.docx"));
    const std::string copy = temporary.file("private") + "/KVRC1.docx";
    ASSERT_EQ(opened, std::vector<std::string>{copy});
    EXPECT_EQ(sha256Of(copy), manifest.volumes.at(0).find("/report.docx")->sha256);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), "Opening File :   8.79 KB - report.docx");
    ASSERT_EQ(busy.count(), 2);
    EXPECT_FALSE(busy.at(1).at(0).toBool());

    // Opened again: the same copy, nothing written.
    const auto written = fsys::last_write_time(copy);
    flow.openRow(state, row("report.docx"));
    EXPECT_EQ(opened, (std::vector<std::string>{copy, copy}));
    EXPECT_EQ(fsys::last_write_time(copy), written);
    EXPECT_EQ(context->openCopies->copiesMade(), 1u);

    // Another file gets the next number.
    flow.openRow(state, row("README.TXT"));
    EXPECT_EQ(opened.back(), temporary.file("private") + "/KVRC2.TXT");
    EXPECT_EQ(sha256Of(opened.back()), manifest.volumes.at(0).find("/README.TXT")->sha256);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(OpenFlowTest, AFolderRowSelectsItsFolderAndOpensNothing) {
    QSignalSpy folder(&flow, &OpenFlow::folderRequested);
    flow.openRow(state, row("DCIM"));
    ASSERT_EQ(folder.count(), 1);
    EXPECT_EQ(folder.at(0).at(0).toULongLong(), state.records.tree.findChild(state.records.tree.firstItem(), "DCIM"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(context->openCopies->copiesMade(), 0u);
}

TEST_F(OpenFlowTest, AVanishedCopyIsReportedByTheShell) {
    flow.setShellOpener([](const std::string&) { return platform::ShellOpenResult{false, "Does not exist."}; });
    flow.openRow(state, row("SETUP.LOG"));
    EXPECT_EQ(prompt.texts(), std::vector<std::string>{"Does not exist."});
}

}  // namespace
}  // namespace salvage::gui
