#pragma once
// The decisions of a search screen, without a window: its three states,
// what Scan Now, Back, Close and Refresh Drive List do in each, and which
// message they show. The screens bind these to their widgets.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/drive_tree.h"

namespace salvage::app {

enum class ScreenState { DriveSelection, Scanning, Results };

// What Scan Now looks at before the mode's own preparation.
struct ScanNowCheck {
    bool partitionSearchRunning = false;
    bool parameterCalculationRunning = false;
    DriveItemKind selection = DriveItemKind::None;
    std::uint64_t startSector = 0;
    std::uint64_t endSector = 0;
    bool deviceUsable = true;
    bool driveEmpty = false;  // the selected disk or image holds 0 bytes
};

struct ScanNowVerdict {
    bool start = false;
    std::string message;  // shown when not empty
};

ScanNowVerdict checkScanNow(const ScanNowCheck& check);

// What the screen knows when Back, Close or Refresh is pressed.
struct ScreenActivity {
    bool scanRunning = false;
    bool populateRunning = false;
    bool logLoadRunning = false;
    std::uint64_t scanCount = 0;  // non-zero: the screen holds results
    bool logLoaded = false;
    bool resultsPresent = false;  // results tree or file list not empty
    bool logSaved = false;        // the results on screen were saved as a scanning log
};

enum class BackAction {
    RefuseScanRunning,             // msgScanRunning, nothing else
    AskSaveLogThenDriveSelection,  // msgAskSaveLog (Yes/No/Cancel), then drive selection
    ToDriveSelection,
    CloseScreen,  // currentMode None, main window shown
};
BackAction decideBack(const ScreenActivity& activity);

enum class CloseAction {
    ConfirmUnsavedResults,  // the three-button confirmation
    AskExit,                // "Do you want to exit from ...?"
};
CloseAction decideClose(const ScreenActivity& activity);

// The refusal text of Refresh Drive List, or nullopt when the list may be rebuilt.
std::optional<std::string> refreshRefusal(const ScreenActivity& activity);

// The state moves of one screen and its scan count.
class SearchScreenMachine {
public:
    ScreenState state() const { return state_; }
    std::uint64_t scanCount() const { return scanCount_; }

    // Scan Now passed its checks.
    void scanStarted();
    // The worker ended or was stopped.
    void scanEnded();
    // A scanning log was loaded: straight to results.
    void logLoaded();
    // Back from results.
    void backToDriveSelection();

private:
    ScreenState state_ = ScreenState::DriveSelection;
    std::uint64_t scanCount_ = 0;
};

}  // namespace salvage::app
