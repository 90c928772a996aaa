/*
 * Drives the dialog that asks how to scan a selected logical partition and checks the number each
 * way out returns: 1 for the logical scan, 2 for the physical one, 0 for cancelling or closing.
 * Because exec() blocks, the clicks and key presses are queued beforehand and run inside the
 * dialog's own event loop.
 */
#include "gui/drives/logical_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace salvage::gui {
namespace {

// Runs the dialog modally; `act` runs once it is on screen.
int runWith(CLogicalDlg& dialog, std::function<void()> act) {
    // The timer has to be set before exec(): it fires only once an event loop runs, which here is
    // the dialog's.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        act();
    });
    return dialog.exec();
}

TEST(LogicalDlg, EachButtonGivesItsAnswer) {
    struct Case {
        QPushButton* (CLogicalDlg::*button)() const;
        int result;
    } cases[] = {
        {&CLogicalDlg::logicalButton, 1},
        {&CLogicalDlg::physicalButton, 2},
        {&CLogicalDlg::cancelButton, 0},
    };
    for (const auto& c : cases) {
        CLogicalDlg dialog("/dev/sdb1");
        EXPECT_EQ(runWith(dialog, [&] { QTest::mouseClick((dialog.*c.button)(), Qt::LeftButton); }), c.result);
    }
}

TEST(LogicalDlg, EscapeAndEnterDoNotAnswerAndClosingCancels) {
    CLogicalDlg dialog("/dev/sdb1");
    bool stillOpen = false;
    const int result = runWith(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(dialog.physicalButton(), Qt::Key_Escape);
        // Read before close(), since afterwards the dialog is hidden whatever the keys did; a key
        // that had answered would show here as false.
        stillOpen = dialog.isVisible();
        dialog.close();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 0);
}

TEST(LogicalDlg, ShowsTheVolumeAndTheTexts) {
    // Both spellings of a device lose their prefix: the drive letter keeps its colon, and
    // /dev/mmcblk0p1 becomes mmcblk0p1.
    EXPECT_EQ(CLogicalDlg::titleLine("\\\\.\\E:"), "You have selected a Logical Partition ( E: ) to recover data.");
    EXPECT_EQ(CLogicalDlg::titleLine("/dev/mmcblk0p1"),
              "You have selected a Logical Partition ( mmcblk0p1 ) to recover data.");

    CLogicalDlg dialog("/dev/sdb1");
    EXPECT_EQ(dialog.windowTitle(), "Message");
    EXPECT_EQ(dialog.findChild<QLabel*>("logicalTitle")->text(),
              "You have selected a Logical Partition ( sdb1 ) to recover data.");
    EXPECT_EQ(dialog.findChild<QLabel*>("logicalExplanation")->text(), CLogicalDlg::kExplanation);
    EXPECT_EQ(dialog.logicalButton()->text(), "Perform Logical Scan");
    EXPECT_EQ(dialog.physicalButton()->text(), "Perform Physical Scan");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");
}

}  // namespace
}  // namespace salvage::gui
