/*
 * Runs the window shown when no drive is found as a real modal dialog, with the test steps fired
 * from a timer inside its event loop. Retry, a device arrival and attaching an image can each lead
 * to a listing, whose outcome either closes the window as accepted or leaves it open. The tests
 * replace the lister, the image chooser and the retry delay, then compare the number of listings,
 * the two signals and the dialog's result. Cancel and reject() end the dialog as rejected.
 */
#include "gui/drives/no_device_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/test_support.h"

namespace salvage::gui {
namespace {

using namespace std::chrono_literals;

// Declaration order matters: the window is built from the context and the prompt, and the spies
// attach to the window, so each has to exist before the next. Destruction runs the other way
// round.
struct NoDeviceWindowTest : ::testing::Test {
    // A machine without disks: no sysfs block devices, nothing attached.
    app::AppContext context{app::defaultProfile(),
                            std::make_unique<platform::DeviceRegistry>("/nonexistent", "/dev", false)};
    app::ScriptedPrompt prompt;
    NoDeviceWindow window{context, prompt};
    QSignalSpy found{&window, &NoDeviceWindow::drivesFound};
    QSignalSpy nothing{&window, &NoDeviceWindow::nothingFound};

    // With no delay a Retry needs only a short turn of the event loop; the tests about waiting set
    // their own delay.
    void SetUp() override { window.setRetryDelay(0ms); }

    // Runs the window modally; `act` runs once it is on screen.
    int runWith(std::function<void()> act) {
        // exec() blocks until the dialog closes, so the steps are queued beforehand and run inside
        // its loop. `act` has to lead to the window closing, or exec() does not return.
        QTimer::singleShot(0, &window, [this, act] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            act();
        });
        return window.exec();
    }
};

TEST_F(NoDeviceWindowTest, RetryAfterAttachingAnImageFindsItAndCloses) {
    const std::string image = test::fixturePath("fat32.img");
    window.setImageChooser([&](QWidget*) { return std::optional<std::string>(image); });
    bool stayedOpen = false;
    const int result = runWith([&] {
        QTest::mouseClick(window.retryButton(), Qt::LeftButton);
        // The retry runs from the event loop, not inside the click, so it needs this time to
        // finish and report that nothing was found.
        QTest::qWait(50);
        stayedOpen = window.isVisible();
        QTest::mouseClick(window.attachButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    // The one empty result belongs to the Retry click. Attaching the image lists by itself and
    // closes the window without a second Retry.
    EXPECT_EQ(nothing.count(), 1);
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(result, QDialog::Accepted);
    const auto disks = context.registry->disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_TRUE(disks[0].isImage);
    EXPECT_TRUE(prompt.asked().empty());
}

TEST_F(NoDeviceWindowTest, TheScreensListerDecidesWhetherDrivesAreThere) {
    int listings = 0;
    // False on the first listing and true on the second. The registry stays empty throughout, so
    // only the lister's answer can have closed the window.
    window.setDriveLister([&] { return ++listings == 2; });
    const int result = runWith([&] {
        window.retry();
        QTest::qWait(50);
        window.refresh();  // a device arrived
    });
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(nothing.count(), 1);
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(NoDeviceWindowTest, AnImageThatCannotBeOpenedIsReportedAndNothingIsListed) {
    test::TempDir dir;
    int listings = 0;
    // The comma expression counts the call and then returns true. If a failed or cancelled attach
    // did list, the window would close as accepted and the count would not be 0.
    window.setDriveLister([&] { return ++listings, true; });
    std::optional<std::string> chosen = dir.file("missing.img");
    // `chosen` is captured by reference, so the reset between the two clicks turns the second into
    // a cancelled choice.
    window.setImageChooser([&](QWidget*) { return chosen; });
    bool stayedOpen = false;
    const int result = runWith([&] {
        QTest::mouseClick(window.attachButton(), Qt::LeftButton);
        chosen.reset();  // the user cancels the file dialog
        QTest::mouseClick(window.attachButton(), Qt::LeftButton);
        QTest::qWait(50);
        stayedOpen = window.isVisible();
        QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(listings, 0);
    EXPECT_TRUE(context.registry->disks().empty());
    // One message for two clicks: the file that cannot be opened is reported, the cancelled choice
    // is not.
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_NE(prompt.asked()[0].text.find("missing.img"), std::string::npos);
    EXPECT_EQ(prompt.asked()[0].caption, "Message");
}

TEST_F(NoDeviceWindowTest, RetryWaitsAndIsIgnoredWhileAListingOrAnotherRetryRuns) {
    int listings = 0;
    bool listingBusy = true;
    // Finding nothing keeps the window open, so the steps can go on after the listing.
    window.setDriveLister([&] { return ++listings, false; });
    window.setListingBusy([&] { return listingBusy; });
    window.setRetryDelay(200ms);
    // Starts at -1 so that the later check for 0 also proves that the steps reached this reading.
    int listedBeforeTheDelay = -1;
    const int result = runWith([&] {
        window.retry();  // a listing runs: ignored
        EXPECT_FALSE(window.retryRunning());
        listingBusy = false;
        window.retry();
        window.retry();    // already waiting: ignored
        window.refresh();  // likewise
        EXPECT_FALSE(window.retryButton()->isEnabled());
        QTest::qWait(50);
        listedBeforeTheDelay = listings;
        // The first reading comes about 50 ms into a 200 ms delay, and this wait goes on to about
        // 450 ms. The single accepted retry must have listed by then, and the ignored calls must
        // have added nothing.
        QTest::qWait(400);
        window.reject();
    });
    EXPECT_EQ(listedBeforeTheDelay, 0);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(nothing.count(), 1);
    EXPECT_TRUE(window.retryButton()->isEnabled());
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(NoDeviceWindowTest, EscapeDoesNothingAndCancelEndsEvenDuringARetry) {
    int listings = 0;
    // A listing would succeed here, so one that ran after Cancel would show up both in the count
    // and as a drivesFound signal.
    window.setDriveLister([&] { return ++listings, true; });
    window.setRetryDelay(100ms);
    bool stayedOpen = false;
    const int result = runWith([&] {
        // QDialog rejects on Escape by default; this window has to swallow the key.
        QTest::keyClick(&window, Qt::Key_Escape);
        stayedOpen = window.isVisible();
        window.retry();
        QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    });
    QTest::qWait(250);  // the Retry's wait ends after the window closed
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(found.count(), 0);
    EXPECT_FALSE(window.retryRunning());

    // A device arrival while the window is hidden lists nothing.
    window.setRetryDelay(0ms);
    window.refresh();
    QTest::qWait(50);
    EXPECT_EQ(listings, 0);
}

TEST_F(NoDeviceWindowTest, ShowsTheAdvice) {
    EXPECT_EQ(window.windowTitle(), "Message");
    // The labels are looked up by object name, so renaming one in the window breaks these checks
    // even if its text stays the same.
    EXPECT_EQ(window.findChild<QLabel*>("noDeviceTitle")->text(),
              "Could not find any USB Removable Media connected to your System.");
    EXPECT_EQ(window.findChild<QLabel*>("noDeviceAdvice1")->text(),
              "Unplug your storage media and plug it again. Once you have connected your media, click on 'Retry' "
              "button to continue.");
    EXPECT_NE(window.findChild<QLabel*>("noDeviceAdvice4"), nullptr);
    EXPECT_EQ(window.retryButton()->text(), "Retry");
    EXPECT_EQ(window.cancelButton()->text(), "Cancel");
}

TEST_F(NoDeviceWindowTest, SaysWhyNoDiskIsListedOnLinux) {
    // Fixed disks hide behind the profile; the window names the option only
    // while it is off.
    for (const bool allDisks : {false, true}) {
        SCOPED_TRACE(allDisks);
        context.profile.allDisksProfile = allDisks;
        // A new window is built in each round, after the profile has changed, because the
        // fixture's window was made with the default profile.
        NoDeviceWindow shown(context, prompt);
        const QLabel* advice = shown.findChild<QLabel*>("noDeviceAdvice5");
        ASSERT_NE(advice, nullptr);
        EXPECT_EQ(advice->textFormat(), Qt::PlainText);
        EXPECT_TRUE(advice->text().contains("read access to the disk"));
        EXPECT_TRUE(advice->text().contains("'Attach Disk Image'"));
        // With the option off the advice must name it, and with the option on it must not.
        EXPECT_EQ(advice->text().contains("--all-disks"), !allDisks);
        EXPECT_EQ(shown.findChild<QLabel*>("noDeviceAdvice6"), nullptr);
    }
}

}  // namespace
}  // namespace salvage::gui
