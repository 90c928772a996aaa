// One session as a user has it: the main window opens Basic Search, a volume
// is scanned, Back, another volume of another file system is scanned, and so
// on. Every list the session shows keeps its Name, Type, Size, the size in
// units, Date and Time columns, shown, wide enough to read and in that order.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/app_context.h"
#include "app/prompt.h"
#include "common/file_row.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/mode_launcher.h"
#include "gui/results/file_list_view.h"
#include "gui/results/results_panel.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

namespace col = results::col;
using app::PromptAnswer;

struct ListColumnsSessionTest : ::testing::Test {
    app::AppContext context{app::defaultProfile(),
                            std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false)};
    app::ScriptedPrompt prompt;
    QWidget mainWindow;
    std::unique_ptr<ModeLauncher> launcher;
    CBasicSearch* screen = nullptr;

    void SetUp() override {
        Error error;
        // FAT32, NTFS and exFAT volumes on one disk.
        ASSERT_GE(context.registry->attachImage(test::fixturePath("multi_fs.img"), &error), 0) << error;
        mainWindow.resize(800, 600);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        launcher = std::make_unique<ModeLauncher>(context, prompt, mainWindow);
        QSignalSpy shown(launcher.get(), &ModeLauncher::screenShown);
        context.currentMode = SearchMode::Basic;
        launcher->runMode(SearchMode::Basic);
        ASSERT_TRUE(shown.count() > 0 || shown.wait(5000));
        screen = launcher->basicScreen();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        launcher.reset();
        context.reader.closeDevice();
    }

    // Scan Now on the disk's N-th partition (from 0), until its first folder is listed.
    void scanPartition(std::size_t n) {
        storage::DriveTree& drives = screen->drivePanel()->driveState().tree;
        const auto partitions = drives.children(drives.findDiskItem(0, drives.physicalDrives()));
        ASSERT_GT(partitions.size(), n);
        screen->drivePanel()->tree()->selectDriveItem(partitions[n]);
        QTest::mouseClick(screen->scanNowButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state() == app::ScreenState::Results; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !screen->results()->populateRunning() && screen->results()->fileList()->rowCount() > 0; },
            10000));
        prompt.forget();
    }

    void back() {
        prompt.answerNext(PromptAnswer::No);  // no scanning log
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        ASSERT_EQ(screen->state(), app::ScreenState::DriveSelection);
    }

    void expectReadableColumns() {
        FileListView* list = screen->results()->fileList();
        QHeaderView* header = list->header();
        struct Shown {
            int column;
            const char* label;
        } const shown[] = {{col::Name, "Name"}, {col::Type, "Type"},
                           {col::Size, "Size"}, {list->unitSizeColumn(), "Approx. Size"},
                           {col::Date, "Date"}, {col::Time, "Time"}};
        for (std::size_t k = 0; k < std::size(shown); ++k) {
            const int c = shown[k].column;
            EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), shown[k].label) << c;
            EXPECT_FALSE(header->isSectionHidden(c)) << shown[k].label;
            EXPECT_GE(header->sectionSize(c), 40) << shown[k].label;
            if (k > 0) {
                EXPECT_LT(header->visualIndex(shown[k - 1].column), header->visualIndex(c)) << shown[k].label;
            }
            // On screen: wholly inside the header's width.
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), header->viewport()->width())
                << shown[k].label;
        }
        // The check comes after them, not between.
        EXPECT_GT(header->visualIndex(list->checkColumn()), header->visualIndex(col::Time));
        // A listed file has its date.
        bool dated = false;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            dated |= !list->model()->index(r, col::Date).data().toString().isEmpty();
        EXPECT_TRUE(dated);
    }
};

TEST_F(ListColumnsSessionTest, DateAndTimeStayAfterBackAndAScanOfAnotherFileSystem) {
    // NTFS, then exFAT, FAT32, NTFS again, exFAT again.
    for (std::size_t partition : {1u, 2u, 0u, 1u, 2u}) {
        SCOPED_TRACE(partition);
        scanPartition(partition);
        expectReadableColumns();
        back();
    }
}

}  // namespace
}  // namespace salvage::gui
