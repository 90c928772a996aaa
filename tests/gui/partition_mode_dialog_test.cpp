#include "gui/frame/partition_mode_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace salvage::gui {
namespace {

// Runs the dialog modally; `act` runs once it is on screen.
int runWith(CSmpSel& dialog, std::function<void()> act) {
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        act();
    });
    return dialog.exec();
}

TEST(PartitionModeDialog, ShowsItsTextsWithStandardChosen) {
    std::uint32_t code = 15;
    CSmpSel dialog(code);
    EXPECT_EQ(code, 0u);  // reset as the dialog opens
    EXPECT_EQ(dialog.windowTitle(), "Search More Partition");
    EXPECT_EQ(dialog.findChild<QLabel*>("modeTitle")->text(), "Please select the Search Mode to find lost partitions.");
    EXPECT_EQ(dialog.findChild<QLabel*>("modeExplanation")->text(),
              "The 'Standard Mode' is quick and searches the lost partitions in the drive on the basis of fundamental "
              "partition parameters.\n\nThe 'Advanced Mode' thoroughly scans even the omitted locations of  storage "
              "to find missing partitions.\n'Advanced Mode' search may be slower than 'Standard Mode' search but "
              "recovers missing partitions even in exceptional cases of data loss.");
    EXPECT_EQ(dialog.standardButton()->text(), "Standard Mode");
    EXPECT_EQ(dialog.advancedButton()->text(), "Advanced Mode");
    EXPECT_EQ(dialog.hiddenStandardButton()->text(), "Standard Mode");
    EXPECT_EQ(dialog.continueButton()->text(), "Continue");
    EXPECT_EQ(dialog.cancelButton()->text(), "Cancel");

    runWith(dialog, [&] {
        EXPECT_TRUE(dialog.standardButton()->isVisible());
        EXPECT_TRUE(dialog.advancedButton()->isVisible());
        EXPECT_FALSE(dialog.hiddenStandardButton()->isVisible());
        EXPECT_TRUE(dialog.standardButton()->isChecked());
        EXPECT_FALSE(dialog.advancedButton()->isChecked());
        // Well inside a small display.
        EXPECT_LE(dialog.width(), 1024);
        EXPECT_LE(dialog.height(), 600);
        const QString folder = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(dialog.grab().save(folder + "/partition_mode_dialog.png"));
        dialog.reject();
    });
}

TEST(PartitionModeDialog, EachChoiceGivesItsCode) {
    struct Case {
        const char* name;
        QRadioButton* (CSmpSel::*choose)() const;  // clicked first; nullptr: left as it opened
        QPushButton* (CSmpSel::*button)() const;
        int result;
        std::uint32_t code;
    } cases[] = {
        {"standard as opened", nullptr, &CSmpSel::continueButton, CSmpSel::kContinue, 15},
        {"advanced", &CSmpSel::advancedButton, &CSmpSel::continueButton, CSmpSel::kContinue, 10},
        {"standard again", &CSmpSel::standardButton, &CSmpSel::continueButton, CSmpSel::kContinue, 15},
        {"cancel after a choice", &CSmpSel::advancedButton, &CSmpSel::cancelButton, CSmpSel::kCancel, 0},
    };
    for (const auto& c : cases) {
        std::uint32_t code = 10;
        CSmpSel dialog(code);
        if (c.choose == &CSmpSel::standardButton) dialog.advancedButton()->setChecked(true);
        const int result = runWith(dialog, [&] {
            if (c.choose) {
                (dialog.*c.choose)()->click();
                // A click selects its own button and clears the others.
                for (QRadioButton* b :
                     {dialog.standardButton(), dialog.advancedButton(), dialog.hiddenStandardButton()}) {
                    EXPECT_EQ(b->isChecked(), b == (dialog.*c.choose)()) << c.name;
                }
            }
            (dialog.*c.button)()->click();
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }

    // The hidden button, set by the program, stands for the cylinder scan.
    std::uint32_t code = 0;
    CSmpSel dialog(code);
    dialog.hiddenStandardButton()->setChecked(true);
    EXPECT_FALSE(dialog.standardButton()->isChecked());
    EXPECT_EQ(runWith(dialog, [&] { dialog.continueButton()->click(); }), CSmpSel::kContinue);
    EXPECT_EQ(code, 5u);
}

TEST(PartitionModeDialog, KeysDoNotAnswerAndTheCloseBoxCancels) {
    std::uint32_t code = 0;
    CSmpSel dialog(code);
    bool stillOpen = false;
    const int result = runWith(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        stillOpen = dialog.isVisible();
        dialog.close();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, CSmpSel::kCancel);
    EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace salvage::gui
