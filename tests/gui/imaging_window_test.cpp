// Create Disk Image: the main window's entry, the refusals before a start,
// a run on the failing test device stopped part way and resumed (the map
// drawn in its colours, the image equal to the source outside the bad
// sectors), and "Attach this image".

#include "gui/imaging/imaging_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <random>

#include "app/app_context.h"
#include "app/imaging_map_cells.h"
#include "app/prompt.h"
#include "gui/imaging/rescue_map_view.h"
#include "gui/salvage_dlg.h"
#include "screenshot.h"
#include "support/failing_mount.h"
#include "support/test_support.h"

namespace salvage::gui {
namespace {

using app::ImagingScreenState;
using app::MapCell;

// The registry is pointed at a directory that does not exist instead of the system's device tree,
// so the machine's own disks stay out of the tests. Each call builds a separate context, and no
// attached image carries over from one test to the next.
std::unique_ptr<app::AppContext> freshContext() {
    return std::make_unique<app::AppContext>(app::defaultProfile(),
                                             std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false));
}

std::size_t count(const std::vector<MapCell>& cells, MapCell cell) {
    return static_cast<std::size_t>(std::count(cells.begin(), cells.end(), cell));
}

// The window keeps references to the context and the prompt, so both are declared before it and
// outlive it. The directory comes first and is removed last, after everything that may still use
// files in it.
struct ImagingWindowTest : ::testing::Test {
    salvage::test::TempDir dir;
    std::unique_ptr<app::AppContext> context = freshContext();
    app::ScriptedPrompt prompt;
    ImagingWindow window{*context, prompt};

    // The window has to be on screen before a test body starts, because the tests check
    // isVisible() on its buttons, which is false for children of a hidden window.
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The device is typed as free text, so a plain file or a mount's device path can be given
    // without being in the drop-down list.
    void fill(const std::string& device, const std::string& image) {
        window.deviceField()->setEditText(QString::fromStdString(device));
        window.imageField()->setText(QString::fromStdString(image));
    }
    // Presses `button` and waits for the run to end.
    void runWith(QPushButton* button) {
        // The spy exists before the click, so a run that ends at once is still counted; wait()
        // alone would only see a later signal. A failed assertion leaves just this helper, which
        // is why callers check the window's state next.
        QSignalSpy ended(&window, &ImagingWindow::runEnded);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(ended.count() == 1 || ended.wait(60000));
    }
};

TEST_F(ImagingWindowTest, RefusesAnEmptyChoiceAndAnImageOnTheSource) {
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.texts(), std::vector<std::string>{"Choose the device to image."});
    // Dropping the first refusal lets the size check below count only what the second click says.
    prompt.forget();
    const std::string source = dir.file("source.img");
    salvage::test::writeFile(source, std::vector<std::uint8_t>(1 << 16, 7));
    fill(source, source);
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_NE(prompt.texts()[0].find("the device being imaged"), std::string::npos) << prompt.texts()[0];
    // A refused start ends in Failed with the fields still open, unlike Stopped in the next test,
    // where the device is locked.
    EXPECT_EQ(window.state(), ImagingScreenState::Failed);
    // The choice can be changed and started again.
    EXPECT_TRUE(window.startButton()->isVisible() && window.startButton()->isEnabled());
    EXPECT_TRUE(window.deviceField()->isEnabled());
    EXPECT_FALSE(window.attachButton()->isEnabled());
}

TEST_F(ImagingWindowTest, StopResumeAndAttachOnAFailingDevice) {
    // 8 MiB of random bytes; 20 bad areas of 16 sectors spread over it.
    std::vector<std::uint8_t> bytes(8 << 20);
    // The fixed seed gives the same bytes on each run, and random content makes misplaced or
    // missing data show up in the final comparison.
    std::mt19937 random(2024);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::string source = dir.file("source.img");
    salvage::test::writeFile(source, bytes);
    std::vector<salvage::test::FailingRange> bad;
    // Areas start at sectors 300, 1097, 1894 and so on to 15443, the last ending before 15459 of
    // the disk's 16384. The 781 good sectors between neighbours keep them 20 separate areas.
    for (std::uint64_t i = 0; i < 20; ++i) bad.push_back({300 + i * 797, 16});
    salvage::test::FailingMount mount(source, bad);
    if (!mount.available()) GTEST_SKIP() << mount.skipReason();
    const std::string image = dir.file("copy.img");
    fill(mount.device(), image);

    imaging::RescueOptions stopAtHalf;
    stopAtHalf.blockSize = 64 * 1024;
    // 4 MiB is half of the source, so bad areas lie on both sides of the middle: the tenth starts
    // at sector 7473, the eleventh at 8270.
    stopAtHalf.stopAfter = 4 << 20;
    window.setRescueOptions(stopAtHalf);
    runWith(window.startButton());
    ASSERT_EQ(window.state(), ImagingScreenState::Stopped) << window.outcomeLabel()->text().toStdString();
    EXPECT_TRUE(window.resumeButton()->isVisible() && window.resumeButton()->isEnabled());
    EXPECT_FALSE(window.deviceField()->isEnabled());
    EXPECT_NE(window.outcomeLabel()->text().indexOf("Resume goes on"), -1);
    // A part-way map must show all three kinds at once: areas read, areas that failed and still
    // need work, and areas not reached.
    std::vector<MapCell> cells = window.mapView()->cells();
    EXPECT_GT(count(cells, MapCell::Read), 0u);
    EXPECT_GT(count(cells, MapCell::NotTried), 0u);
    EXPECT_GT(count(cells, MapCell::Failed), 0u);
    EXPECT_TRUE(test::saveScreenshot(&window, "imaging_stopped.png"));

    // Default options replace the stop limit before resuming; with the old ones the run could halt
    // again short of Finished.
    window.setRescueOptions(imaging::RescueOptions{});
    runWith(window.resumeButton());
    ASSERT_EQ(window.state(), ImagingScreenState::Finished) << window.outcomeLabel()->text().toStdString();
    EXPECT_NE(window.outcomeLabel()->text().indexOf("in 20 areas could not be read"), -1)
        << window.outcomeLabel()->text().toStdString();
    cells = window.mapView()->cells();
    // Once finished, nothing may be left pending: each failed area has been settled as either read
    // or bad.
    EXPECT_EQ(count(cells, MapCell::NotTried), 0u);
    EXPECT_EQ(count(cells, MapCell::Failed), 0u);
    EXPECT_GE(count(cells, MapCell::Bad), 20u);
    // The bad areas total 320 of 16384 sectors, under 2 percent, so read cells must dominate the
    // map.
    EXPECT_GT(count(cells, MapCell::Read), cells.size() / 2);
    EXPECT_TRUE(test::saveScreenshot(&window, "imaging_map.png"));

    const std::vector<std::uint8_t> copy = salvage::test::readFile(image);
    ASSERT_EQ(copy.size(), bytes.size());
    // Unreadable sectors are expected as zeros in the image. The first area, for instance, clears
    // 8192 bytes from offset 153600. Only the copy in memory changes, not the source file.
    for (const auto& r : bad) std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(r.first * 512), r.count * 512, 0);
    EXPECT_TRUE(copy == bytes);

    QSignalSpy attached(&window, &ImagingWindow::imageAttached);
    QTest::mouseClick(window.attachButton(), Qt::LeftButton);
    ASSERT_EQ(attached.count(), 1);
    // The signal's first argument is the disk number, used here to look the image up in the same
    // registry the window attached it to.
    const auto disk = context->registry->disk(attached.at(0).at(0).toInt());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->isImage);
    EXPECT_EQ(std::filesystem::path(disk->backingPath).filename(), "copy.img");
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// Only the main window's side is tested: the button has to emit its request, and nothing here
// answers it by opening an imaging window.
TEST(ImagingMainWindow, CreateDiskImageBesideLoadLogAndTheAttachedImageLine) {
    auto context = freshContext();
    app::ScriptedPrompt prompt;
    CSalvageDlg window(*context, prompt);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy requested(&window, &CSalvageDlg::createImageRequested);
    ASSERT_NE(window.createImageButton(), nullptr);
    EXPECT_EQ(window.createImageButton()->text(), "Create Disk Image");
    EXPECT_EQ(window.createImageButton()->parentWidget(), window.loadLogButton()->parentWidget());
    QTest::mouseClick(window.createImageButton(), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
    // The label is found by its object name, so renaming that object breaks this lookup even if
    // the text stays the same.
    auto* line = window.findChild<QLabel*>("attachedImage");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    // No image is attached in this test; the path and the number 2 only feed the sentence checked
    // below.
    window.showAttachedImage("/tmp/copy.img", 2);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text().toStdString(),
              "The image /tmp/copy.img is attached as disk 2: choose a search mode to recover from it.");
    window.hide();
}

}  // namespace
}  // namespace salvage::gui
