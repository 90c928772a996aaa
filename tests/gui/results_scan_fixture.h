#pragma once
// A Basic Search of a fixture image and a results panel to show it, for the
// widget tests of the results tree and the file list.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/fixture_volume.h"
#include "gui/results/results_panel.h"
#include "search/basic/basic_search.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage::gui {

inline std::unique_ptr<app::AppContext> imageContext() {
    return std::make_unique<app::AppContext>(app::defaultProfile(),
                                             std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
}

// Waits with the event loop running until `done` holds.
template <class Condition>
bool waitFor(Condition done, int timeoutMs = 10000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// A Basic Search of a fixture image's first volume (fat32.img unless told).
class ResultsScanFixture : public ::testing::Test {
protected:
    explicit ResultsScanFixture(std::string image = "fat32", std::string fileSystem = "FAT32")
        : image(std::move(image)), fileSystem(std::move(fileSystem)) {}

    std::string image;  // the fixture's name, without ".img"
    std::string fileSystem;
    std::unique_ptr<app::AppContext> context = imageContext();
    app::ScriptedPrompt prompt;
    search::BasicSearchState state;
    salvage::test::Manifest manifest = salvage::test::loadManifest(image);
    const salvage::test::ManifestVolume& volume = manifest.volumes.at(0);
    std::unique_ptr<ResultsPanel> panel;

    // Attaches the image and prepares the scan of its volume.
    void SetUp() override {
        search::startBasicScan(state, test::attachFixtureVolume(*context, manifest, image + ".img", fileSystem));
        panel = std::make_unique<ResultsPanel>(*context, prompt);
        panel->resize(900, 500);
    }

    void TearDown() override {
        panel.reset();
        context->reader.closeDevice();
    }

    void scanAndShow() {
        ASSERT_TRUE(search::runBasicScan(context->reader, state)) << state.message;
        panel->attach(&state);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // The tree selects its first item when it gets the focus, which lists it.
        ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    }

    results::ResultsTree& tree() { return state.records.tree; }
    results::TreeItem root() { return tree().firstItem(); }

    // The tree item of a folder of the manifest ("/Documents"), by its first cluster.
    results::TreeItem folderItem(const std::string& path) {
        const auto* folder = volume.find(path);
        if (!folder) return results::kNoItem;
        for (const auto& node : tree().folderNodes())
            if (node.self == folder->self) return node.item;
        return results::kNoItem;
    }

    // Selects a folder in the tree and waits for its list.
    void listFolder(results::TreeItem item) {
        panel->resultsTree()->selectTreeItem(item);
        ASSERT_TRUE(waitFor([&] { return !panel->populateRunning(); }));
    }

    // The list row whose name is `name`; -1 when none.
    int rowNamed(const std::string& name) const {
        const auto& rows = panel->fileList()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i][results::col::Name] == name) return static_cast<int>(i);
        return -1;
    }

    static void screenshot(QWidget* widget, const char* name) {
        const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(widget->grab().save(folder + "/" + name));
    }
};

}  // namespace salvage::gui
