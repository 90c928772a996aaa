#include "app/scan_log_commands.h"

#include <gtest/gtest.h>

#include "app/messages.h"
#include "app/mode_layout.h"

namespace salvage::app {
namespace {

using scanlog::LoadStatus;
using Status = scanlog::ScanLogHeader::Status;

// ScreenActivity fields: scanRunning, populateRunning, logLoadRunning,
// scanCount, logLoaded, resultsPresent.
TEST(ScanLogRefusals, SaveAndLoadByScreenActivity) {
    struct Case {
        const char* name;
        ScreenActivity a;
        std::optional<std::string> save;
        std::optional<std::string> load;
    } cases[] = {
        {"drive selection", {}, msg::NothingToLog, std::nullopt},
        {"log load running, nothing yet", {false, false, true, 0, false, false}, msg::NothingToLog, std::nullopt},
        {"first scan running", {true, false, false, 1, false, true}, msg::ScanRunningLog, msg::LoadLogScanRunning},
        {"file list filling", {false, true, false, 1, false, true}, msg::ScanRunningLog, msg::LoadLogScanRunning},
        {"results", {false, false, false, 1, false, true}, std::nullopt, msg::LoadLogNotNow},
        {"results found nothing", {false, false, false, 1, false, false}, std::nullopt, msg::LoadLogNotNow},
        {"results from a log", {false, false, false, 1, true, true}, std::nullopt, msg::LoadLogNotNow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saveLogRefusal(c.a), c.save) << c.name;
        EXPECT_EQ(loadLogRefusal(c.a), c.load) << c.name;
    }
}

TEST(ScanLogTexts, DialogFilterFollowsTheProfile) {
    ProductProfile profile;
    EXPECT_EQ(logDialogFilter(profile), "Scanning Log File (*.KVL)");
    profile.logExtension = "SLG";
    EXPECT_EQ(logDialogFilter(profile), "Scanning Log File (*.SLG)");
}

TEST(ScanLogTexts, LoadedTextsDifferOnlyInTheDoubleBlank) {
    EXPECT_STREQ(msg::LogLoadedBasic, "The Recovery scanning Log has been loaded successfully.");
    EXPECT_STREQ(msg::LogLoadedDeep, "The Recovery scanning Log  has been loaded successfully.");
    EXPECT_STREQ(msg::LogSaved, "The Recovery scanning Log has been saved successfully.");
}

TEST(ScanLogLoadVerdict, EachStatusOnTheBasicScreen) {
    struct Case {
        const char* name;
        LoadStatus status;
        std::uint32_t handOver;
        bool deepAvailable;
        bool showResults;
        std::string message;
        bool clearPending;
        SearchMode handOverMode;
    } cases[] = {
        {"loaded", LoadStatus::Loaded, 0, false, true, msg::LogLoadedBasic, false, SearchMode::None},
        {"invalid", LoadStatus::InvalidLog, 0, false, false, msg::InvalidLog, true, SearchMode::None},
        {"media moved", LoadStatus::MediaMoved, 0, false, false, msg::MediaMoved, true, SearchMode::None},
        {"cannot open", LoadStatus::CannotOpen, 0, false, false, msg::LogCannotOpen, true, SearchMode::None},
        {"deep log, no deep screen", LoadStatus::HandOver, 2, false, false, msg::DeepLogNotAvailable, true,
         SearchMode::None},
        {"deep log handed over", LoadStatus::HandOver, 2, true, false, "", false, SearchMode::Deep},
    };
    for (const auto& c : cases) {
        const LoadVerdict v = judgeLoad(c.status, c.handOver, scanlog::kBasicScreen, c.deepAvailable);
        EXPECT_EQ(v.showResults, c.showResults) << c.name;
        EXPECT_EQ(v.message, c.message) << c.name;
        EXPECT_EQ(v.clearPending, c.clearPending) << c.name;
        EXPECT_EQ(v.handOverMode, c.handOverMode) << c.name;
    }
}

TEST(ScanLogLoadVerdict, DeepScreenUsesItsOwnTextAndHandsBasicLogsBack) {
    EXPECT_EQ(judgeLoad(LoadStatus::Loaded, 0, scanlog::kDeepScreen, true).message, msg::LogLoadedDeep);
    const LoadVerdict back = judgeLoad(LoadStatus::HandOver, 1, scanlog::kDeepScreen, true);
    EXPECT_EQ(back.handOverMode, SearchMode::Basic);
    EXPECT_FALSE(back.clearPending);
    EXPECT_TRUE(back.message.empty());
}

TEST(PendingLogDecision, HeaderDecidesTheScreen) {
    auto header = [](Status status, std::uint32_t screen) {
        scanlog::ScanLogHeader h;
        h.status = status;
        h.screen = screen;
        return h;
    };
    struct Case {
        const char* name;
        scanlog::ScanLogHeader header;
        bool deepAvailable;
        PendingLogAction action;
        SearchMode mode;
        std::string message;
    } cases[] = {
        {"basic log", header(Status::Valid, 1), false, PendingLogAction::OpenScreen, SearchMode::Basic, ""},
        {"deep log with deep screen", header(Status::Valid, 2), true, PendingLogAction::OpenScreen, SearchMode::Deep,
         ""},
        {"deep log without deep screen", header(Status::Valid, 2), false, PendingLogAction::Refuse, SearchMode::None,
         msg::DeepLogNotAvailable},
        {"broken header", header(Status::Invalid, 0), true, PendingLogAction::Refuse, SearchMode::None,
         msg::InvalidLog},
        // A header marked valid with an unknown screen is still refused.
        {"unknown screen", header(Status::Valid, 7), true, PendingLogAction::Refuse, SearchMode::None, msg::InvalidLog},
        {"missing file", header(Status::CannotOpen, 0), true, PendingLogAction::CannotOpen, SearchMode::None, ""},
    };
    for (const auto& c : cases) {
        const PendingLogDecision d = decidePendingLog(c.header, c.deepAvailable);
        EXPECT_EQ(d.action, c.action) << c.name;
        EXPECT_EQ(d.mode, c.mode) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace salvage::app
