#include "app/search_screen.h"

#include <gtest/gtest.h>

#include "app/messages.h"

namespace salvage::app {
namespace {

TEST(ScanNowChecks, RefusalsInOrder) {
    struct Case {
        const char* name;
        ScanNowCheck check;
        bool start;
        std::string message;
    } cases[] = {
        {"my computer", {false, false, DriveItemKind::MyComputer, 0, 100, true}, false, msg::SelectDrive},
        {"physical root", {false, false, DriveItemKind::PhysicalDrives, 0, 100, true}, false, msg::SelectDrive},
        {"logical root", {false, false, DriveItemKind::LogicalDrives, 0, 100, true}, false, msg::SelectDrive},
        {"nothing", {false, false, DriveItemKind::None, 0, 100, true}, false, msg::SelectDrive},
        {"root beats range", {false, false, DriveItemKind::MyComputer, 9, 1, false}, false, msg::SelectDrive},
        {"end equals start", {false, false, DriveItemKind::Partition, 100, 100, true}, false, msg::EndBeforeStart},
        {"end before start", {false, false, DriveItemKind::Disk, 100, 99, false}, false, msg::EndBeforeStart},
        {"device gone", {false, false, DriveItemKind::LogicalDrive, 0, 100, false}, false, msg::DriveUnavailable},
        {"partition search quiet", {true, false, DriveItemKind::MyComputer, 0, 0, false}, false, ""},
        {"calculation quiet", {false, true, DriveItemKind::Disk, 0, 100, true}, false, ""},
        {"disk", {false, false, DriveItemKind::Disk, 0, 100, true}, true, ""},
        {"partition", {false, false, DriveItemKind::Partition, 2048, 4096, true}, true, ""},
        {"found partition", {false, false, DriveItemKind::Recognised, 2048, 4096, true}, true, ""},
        // A 0-byte image is empty, not a range typed the wrong way round.
        {"empty image", {false, false, DriveItemKind::Disk, 0, 0, true, true}, false, msg::DriveEmpty},
        {"empty beats device", {false, false, DriveItemKind::Disk, 0, 0, false, true}, false, msg::DriveEmpty},
        {"root beats empty", {false, false, DriveItemKind::MyComputer, 0, 0, true, true}, false, msg::SelectDrive},
    };
    for (const auto& c : cases) {
        const ScanNowVerdict v = checkScanNow(c.check);
        EXPECT_EQ(v.start, c.start) << c.name;
        EXPECT_EQ(v.message, c.message) << c.name;
    }
}

TEST(ScreenTexts, HintsNameOnlyButtonsTheScreenHas) {
    EXPECT_EQ(driveSelectionHint(true), msg::StartScanNow);
    EXPECT_EQ(driveSelectionHint(true, true), msg::StartNext);
    for (const bool next : {false, true}) {
        const std::string hint = driveSelectionHint(false, next);
        EXPECT_EQ(hint.find("Search More Partitions"), std::string::npos);
        EXPECT_EQ(hint.rfind("Please select the Drive from which you want to recover data.\n", 0), 0u);
        EXPECT_NE(hint.find(next ? "'Next' button" : "'Scan Now' button"), std::string::npos);
    }
    EXPECT_EQ(countText(0, "File", "Files"), "0 Files");
    EXPECT_EQ(countText(1, "File", "Files"), "1 File");
    EXPECT_EQ(countText(2, "Folder", "Folders"), "2 Folders");
}

TEST(ScreenCommands, BackCloseAndRefresh) {
    struct Case {
        const char* name;
        ScreenActivity a;
        BackAction back;
        CloseAction close;
        bool refreshRefused;
    } cases[] = {
        {"fresh screen", {}, BackAction::CloseScreen, CloseAction::AskExit, false},
        {"scan running",
         {true, false, false, 1, false, true},
         BackAction::RefuseScanRunning,
         CloseAction::AskExit,
         true},
        {"populating",
         {false, true, false, 1, false, true},
         BackAction::RefuseScanRunning,
         CloseAction::ConfirmUnsavedResults,
         true},
        {"unsaved results",
         {false, false, false, 1, false, true},
         BackAction::AskSaveLogThenDriveSelection,
         CloseAction::ConfirmUnsavedResults,
         true},
        {"results just saved as a log",
         {false, false, false, 1, false, true, true},
         BackAction::ToDriveSelection,
         CloseAction::AskExit,
         true},
        {"results from a log",
         {false, false, false, 1, true, true},
         BackAction::ToDriveSelection,
         CloseAction::AskExit,
         true},
        {"scanned, nothing found",
         {false, false, false, 1, false, false},
         BackAction::ToDriveSelection,
         CloseAction::AskExit,
         true},
        {"log loading", {false, false, true, 0, false, false}, BackAction::CloseScreen, CloseAction::AskExit, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decideBack(c.a), c.back) << c.name;
        EXPECT_EQ(decideClose(c.a), c.close) << c.name;
        EXPECT_EQ(refreshRefusal(c.a).has_value(), c.refreshRefused) << c.name;
        if (c.refreshRefused) {
            EXPECT_EQ(*refreshRefusal(c.a), msg::NoRefresh) << c.name;
        }
    }
}

TEST(SearchScreenMachine, MovesThroughTheThreeStates) {
    SearchScreenMachine m;
    EXPECT_EQ(m.state(), ScreenState::DriveSelection);
    m.scanEnded();  // no scan: nothing to end
    EXPECT_EQ(m.state(), ScreenState::DriveSelection);
    m.scanStarted();
    m.scanStarted();  // a second start while scanning counts once
    EXPECT_EQ(m.state(), ScreenState::Scanning);
    EXPECT_EQ(m.scanCount(), 1u);
    m.backToDriveSelection();  // refused while scanning
    EXPECT_EQ(m.state(), ScreenState::Scanning);
    m.scanEnded();
    EXPECT_EQ(m.state(), ScreenState::Results);
    m.backToDriveSelection();
    EXPECT_EQ(m.state(), ScreenState::DriveSelection);
    EXPECT_EQ(m.scanCount(), 0u);
    m.logLoaded();
    EXPECT_EQ(m.state(), ScreenState::Results);
    EXPECT_EQ(m.scanCount(), 1u);
}

}  // namespace
}  // namespace salvage::app
