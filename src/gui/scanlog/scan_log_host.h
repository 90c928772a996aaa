#pragma once
// What the scanning-log commands need from the search screen they serve:
// its activity, its scan state, a window to put dialogs on, and the few
// changes of screen state a save or a load brings.

#include <cstdint>
#include <string>

#include "app/search_screen.h"
#include "common/search_mode.h"
#include "scanlog/scan_log_state.h"
#include "search/basic/basic_search.h"

class QWidget;

namespace salvage::gui {

class ScanLogHost {
public:
    virtual ~ScanLogHost() = default;

    // Running workers, scanCount, logLoaded and whether results are shown.
    virtual app::ScreenActivity logActivity() const = 0;
    // The scan a log is written from, or loaded into (target, parameters,
    // records and results tree).
    virtual search::BasicSearchState& logSearchState() = 0;
    // The parent of the file dialogs and of the please-wait window.
    virtual QWidget* logWindow() = 0;
    // The screen number its logs carry (scanlog::kBasicScreen or kDeepScreen).
    virtual std::uint32_t logScreen() const { return scanlog::kBasicScreen; }
    // The description a log written now records.
    virtual std::string logDescription();

    // A log has been loaded into logSearchState(): the results state
    // (results tree and file list shown, Save Data and Save Log available,
    // the drive tree hidden, the top item expanded, its children sorted and
    // it selected), marked as holding results loaded from a log, with the
    // log's scan description shown.
    virtual void showResultsFromLog(const std::string& scanDescription) = 0;

    // Load Log is starting: the range controls go away.
    virtual void hideRangeControls() {}
    // The load's worker runs: the status line shows app::msg::LoadingTree and
    // the screen's commands are disabled; ScanLogCommands::loadProgress()
    // moves the bar.
    virtual void logLoadStarted() {}
    // A load was cancelled or failed: drive selection as it was, with the
    // drive tree and its commands shown and enabled again.
    virtual void restoreAfterLogLoad() {}
    // Load Log found a log of the other screen: this screen makes way for
    // the screen of `mode`, which loads it.
    virtual void handOverLog(SearchMode mode) { (void)mode; }

    // Around writing a log. The defaults disable and enable logWindow(); a
    // screen shows its please-wait window and disables Save Data instead.
    virtual void showLogPleaseWait();
    virtual void hideLogPleaseWait();
};

}  // namespace salvage::gui
