#include "app/search_screen.h"

#include "app/messages.h"

namespace salvage::app {

ScanNowVerdict checkScanNow(const ScanNowCheck& check) {
    if (check.partitionSearchRunning || check.parameterCalculationRunning) return {};
    switch (check.selection) {
        case DriveItemKind::Disk:
        case DriveItemKind::Partition:
        case DriveItemKind::LogicalDrive:
        case DriveItemKind::Recognised:
            break;
        default:
            return {false, msg::SelectDrive};
    }
    if (check.driveEmpty) return {false, msg::DriveEmpty};
    if (check.endSector <= check.startSector) return {false, msg::EndBeforeStart};
    if (!check.deviceUsable) return {false, msg::DriveUnavailable};
    return {true, {}};
}

BackAction decideBack(const ScreenActivity& a) {
    if (a.scanRunning || a.populateRunning) return BackAction::RefuseScanRunning;
    if (a.scanCount == 0) return BackAction::CloseScreen;
    if (!a.logLoaded && !a.logSaved && a.resultsPresent) return BackAction::AskSaveLogThenDriveSelection;
    return BackAction::ToDriveSelection;
}

CloseAction decideClose(const ScreenActivity& a) {
    const bool unsaved =
        a.scanCount != 0 && !a.scanRunning && !a.logLoadRunning && !a.logLoaded && !a.logSaved && a.resultsPresent;
    return unsaved ? CloseAction::ConfirmUnsavedResults : CloseAction::AskExit;
}

std::optional<std::string> refreshRefusal(const ScreenActivity& a) {
    if (a.scanCount != 0 || a.logLoadRunning || a.populateRunning) return std::string(msg::NoRefresh);
    return std::nullopt;
}

void SearchScreenMachine::scanStarted() {
    if (state_ == ScreenState::Scanning) return;
    ++scanCount_;
    state_ = ScreenState::Scanning;
}

void SearchScreenMachine::scanEnded() {
    if (state_ == ScreenState::Scanning) state_ = ScreenState::Results;
}

void SearchScreenMachine::logLoaded() {
    ++scanCount_;
    state_ = ScreenState::Results;
}

void SearchScreenMachine::backToDriveSelection() {
    if (state_ == ScreenState::Scanning) return;
    scanCount_ = 0;
    state_ = ScreenState::DriveSelection;
}

}  // namespace salvage::app
