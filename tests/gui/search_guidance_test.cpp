// The line above the Basic Search results that leads to the search that
// finds more: Deep Search on a card quick-formatted over its photos, Search
// More Partitions on a disk whose table lost a partition, and the Deep
// Search screen that takes the selection over and scans it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/app_context.h"
#include "app/prompt.h"
#include "app/search_advice_texts.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/basic_screen.h"
#include "gui/deep/deep_search_screen.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/search_guidance_bar.h"
#include "gui/results/results_panel.h"
#include "gui/screenshot.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

// Runs the Basic Search screen on three attached images and checks what the guidance bar shows
// once the results are in. Every test goes the same way: attach an image, open the screen, then
// let scanFirstPartition select, scan and wait, since the bar is read only after that. The context
// outlives the screens, so a selection left in it by the Basic Search screen can be picked up by a
// Deep Search screen opened later.
struct SearchGuidanceTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = std::make_unique<app::AppContext>(
        app::defaultProfile(), std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
    app::ScriptedPrompt prompt;

    // Runs after the test body, when the screens local to it are already destroyed, so the device
    // is closed with no screen left on it.
    void TearDown() override { context->reader.closeDevice(); }

    void attach(const std::string& path) {
        Error error;
        ASSERT_GE(context->registry->attachImage(path, &error), 0) << error;
    }

    // Scan Now on the first partition of disk 0, to the results.
    template <class Screen>
    void scanFirstPartition(Screen& screen) {
        // Disk 0 is the image given to attach, so attach has to come first.
        storage::DriveTree& drives = screen.drivePanel()->driveState().tree;
        const auto partitions = drives.children(drives.findDiskItem(0, drives.physicalDrives()));
        ASSERT_FALSE(partitions.empty());
        screen.drivePanel()->tree()->selectDriveItem(partitions.front());
        QTest::mouseClick(screen.scanNowButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.state() == app::ScreenState::Results; }, 30000));
        // Reaching Results does not mean the list is filled, so the populate run is waited for
        // separately before a test looks at the bar.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.results()->populateRunning(); }, 10000));
    }
};

TEST_F(SearchGuidanceTest, AQuickFormattedCardLeadsToDeepSearchOnTheSamePartition) {
    attach(salvage::test::fixturePath("card_reformat.img"));
    std::unique_ptr<CBasicSearch> screen;
    openBasicScreen(screen, *context, prompt);
    scanFirstPartition(*screen);

    SearchGuidanceBar* bar = screen->guidanceBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->advisesDeepSearch());
    EXPECT_EQ(bar->textLabel()->text().toStdString(), app::deepAdviceLine(search::DeepAdviceReason::OnlyPlaceholders));
    EXPECT_EQ(bar->actionButton()->text(), QString::fromLatin1(app::kStartDeepSearchButton));
    EXPECT_TRUE(gui::test::saveScreenshotIfAsked(screen.get(), "guidance_formatted_card.png"));

    // The click opens no screen itself: it leaves the selection in the context and sets the mode
    // to hand over to.
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(context->pendingDeepSearch);
    EXPECT_EQ(context->pendingDeepSearch->diskNumber, 0);
    EXPECT_EQ(context->pendingDeepSearch->partitionNumber, 1u);
    EXPECT_EQ(context->pendingDeepSearch->fileSystem, FileSystemKind::Fat32);
    EXPECT_EQ(screen->handOverMode(), SearchMode::Deep);
    // The Basic Search screen goes before the next one opens; the pending selection survives
    // because the context holds it.
    screen.reset();

    // The Deep Search screen takes the selection over and scans it as FAT32.
    std::unique_ptr<CDeepSearch> deep;
    openSearchScreen(deep, *context, prompt);
    // Nothing is clicked on this screen: the pending selection alone has to start the scan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deep->state() == app::ScreenState::Results; }, 60000));
    // Taking the selection over also clears it.
    EXPECT_FALSE(context->pendingDeepSearch);
    EXPECT_EQ(deep->searchState().target.fileSystem, FileSystemKind::Fat32);
    EXPECT_EQ(deep->searchState().target.firstSector, 8192u);
    EXPECT_FALSE(deep->searchState().records.tree.empty());
    // Results alone is not taken as the end of the work: the scan must be neither running nor
    // stopping before the screen is destroyed at the end of the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deep->scanRunning() && !deep->stopping(); }, 60000));
}

TEST_F(SearchGuidanceTest, SpaceNoPartitionCoversOffersSearchMorePartitions) {
    // lost_mbr.img with a table again, but one that lists only the FAT32:
    // the NTFS behind it lies in no partition.
    std::vector<std::uint8_t> bytes = salvage::test::readFile(salvage::test::fixturePath("lost_mbr.img"));
    // The first of the four MBR partition entries: type at byte 4, first sector at 8, sector count
    // at 12.
    std::uint8_t* entry = bytes.data() + 446;
    entry[4] = 0x0c;
    const std::uint32_t start = 2048, count = 73728;
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored low byte first: 2048 (0x800) becomes 00 08 00 00, and 73728
        // (0x12000) becomes 00 20 01 00.
        entry[8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        entry[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    // The boot signature that marks the sector as holding a partition table.
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    const std::string image = dir.file("one_listed.img");
    salvage::test::writeFile(image, bytes);
    attach(image);

    std::unique_ptr<CBasicSearch> screen;
    openBasicScreen(screen, *context, prompt);
    scanFirstPartition(*screen);
    SearchGuidanceBar* bar = screen->guidanceBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->advisesDeepSearch());
    // The listed partition ends before sector 2048 + 73728 = 75776, which is where the uncovered
    // space begins.
    EXPECT_EQ(bar->textLabel()->text().toStdString(), app::uncoveredDataLine({75776, 110592}));
    EXPECT_EQ(bar->actionButton()->text(), QString::fromLatin1(app::kSearchMorePartitionsButton));
    EXPECT_TRUE(gui::test::saveScreenshotIfAsked(screen.get(), "guidance_lost_partition.png"));
}

TEST_F(SearchGuidanceTest, AnOrdinaryVolumeShowsNoAdvice) {
    attach(salvage::test::fixturePath("fat32.img"));
    std::unique_ptr<CBasicSearch> screen;
    openBasicScreen(screen, *context, prompt);
    scanFirstPartition(*screen);
    // The scan has already reached its results here, so a hidden bar means no advice rather than
    // advice still to come.
    EXPECT_FALSE(screen->guidanceBar()->isVisible());
}

}  // namespace
}  // namespace salvage::gui
