#pragma once
// The decisions of the scanning-log commands, without a window: when Save Log
// and Load Log are refused and with which text, what a finished load shows,
// and which screen the main window opens for a log it is given.

#include <cstdint>
#include <optional>
#include <string>

#include "app/product_profile.h"
#include "app/search_screen.h"
#include "common/search_mode.h"
#include "scanlog/scan_log_loader.h"

namespace salvage::app {

namespace msg {
inline constexpr const char* LogSaved = "The Recovery scanning Log has been saved successfully.";
// Basic Search's text; Deep Search's has two blanks before "has".
inline constexpr const char* LogLoadedBasic = "The Recovery scanning Log has been loaded successfully.";
inline constexpr const char* LogLoadedDeep = "The Recovery scanning Log  has been loaded successfully.";
inline constexpr const char* LoadLogScanRunning =
    "The Disk scanning process is still going on.\n\nIf you want to load the recovery results from scanning log "
    "file, you can cancel the scanning by clicking on 'Stop Search' button.";
inline constexpr const char* LoadLogNotNow =
    "Recovery log cannot be loaded at this stage.\n\nTo load the recovery results from scanning log file, click on "
    "'Back' button and Load Log from previous screen.";
// The status line while a log's tree is rebuilt.
inline constexpr const char* LoadingTree = "Please wait, It may take some time to load the tree...";
inline constexpr const char* LogCannotOpen =
    "The scanning log file could not be opened. Check that the file still exists and that you may read it.";
inline constexpr const char* DeepLogNotAvailable =
    "This scanning log holds Deep Search results, which this version cannot open yet.";
inline constexpr const char* LogCannotCreate =
    "The scanning log file could not be created. Choose a folder where you may write, then try again.";
inline constexpr const char* LogWriteFailed =
    "The scanning log file could not be written completely. Check the free space of its drive, then try again.";
inline constexpr const char* LogDriveNotListed =
    "The scanning log cannot be saved because the scanned drive is no longer listed. Connect the drive again and "
    "retry.";
}  // namespace msg

// The filter of the log file dialogs: "Scanning Log File (*.KVL)" with the
// profile's extension.
std::string logDialogFilter(const ProductProfile& profile);

// Save Log (and Back or Close saving first): msgNothingToLog without
// results, msgScanRunningLog while the scan or the file listing runs;
// nullopt when the log may be written.
std::optional<std::string> saveLogRefusal(const ScreenActivity& activity);

// Load Log on a screen: refused once the screen holds results (the text
// depends on whether its scan or file listing still runs); nullopt when a
// log may be loaded.
std::optional<std::string> loadLogRefusal(const ScreenActivity& activity);

// What a screen does when its load has ended.
struct LoadVerdict {
    bool showResults = false;                    // Loaded: the results state, marked as loaded from a log
    std::string message;                         // shown when not empty
    bool clearPending = true;                    // pendingLogPath is cleared
    SearchMode handOverMode = SearchMode::None;  // otherwise: the log goes to that mode's screen
};

// `screen` is the loading screen's log number (scanlog::kBasicScreen or
// kDeepScreen); `otherScreenAvailable` whether the screen a log is handed
// over to exists in this program.
LoadVerdict judgeLoad(scanlog::LoadStatus status, std::uint32_t handOverScreen, std::uint32_t screen,
                      bool otherScreenAvailable);

// openPendingLog's decision from a log's header.
enum class PendingLogAction {
    OpenScreen,  // open the screen of `mode`, which loads the log
    Refuse,      // show `message`, pendingLogPath cleared, stay on the mode selection
    CannotOpen,  // the file cannot be opened
};

struct PendingLogDecision {
    PendingLogAction action = PendingLogAction::Refuse;
    SearchMode mode = SearchMode::None;
    std::string message;
};

PendingLogDecision decidePendingLog(const scanlog::ScanLogHeader& header, bool deepScreenAvailable);

}  // namespace salvage::app
