#include "app/scan_log_commands.h"

#include "app/messages.h"
#include "app/mode_layout.h"

namespace salvage::app {

std::string logDialogFilter(const ProductProfile& profile) {
    // The filter's first part is the description, which already names the pattern.
    const std::string filter = scanLogFilter(profile);
    return filter.substr(0, filter.find('|'));
}

std::optional<std::string> saveLogRefusal(const ScreenActivity& a) {
    if (a.scanCount == 0) return std::string(msg::NothingToLog);
    if (a.scanRunning || a.populateRunning) return std::string(msg::ScanRunningLog);
    return std::nullopt;
}

std::optional<std::string> loadLogRefusal(const ScreenActivity& a) {
    if (a.scanCount == 0) return std::nullopt;
    if (a.scanRunning || a.populateRunning) return std::string(msg::LoadLogScanRunning);
    return std::string(msg::LoadLogNotNow);
}

LoadVerdict judgeLoad(scanlog::LoadStatus status, std::uint32_t handOverScreen, std::uint32_t screen,
                      bool otherScreenAvailable) {
    using scanlog::LoadStatus;
    LoadVerdict v;
    switch (status) {
        case LoadStatus::Loaded:
            v.showResults = true;
            v.clearPending = false;
            v.message = screen == scanlog::kDeepScreen ? msg::LogLoadedDeep : msg::LogLoadedBasic;
            break;
        case LoadStatus::CannotOpen:
            v.message = msg::LogCannotOpen;
            break;
        case LoadStatus::InvalidLog:
            v.message = msg::InvalidLog;
            break;
        case LoadStatus::MediaMoved:
            v.message = msg::MediaMoved;
            break;
        case LoadStatus::HandOver:
            if (handOverScreen == scanlog::kDeepScreen && !otherScreenAvailable) {
                v.message = msg::DeepLogNotAvailable;
            } else if (handOverScreen == scanlog::kBasicScreen || handOverScreen == scanlog::kDeepScreen) {
                // The other screen finds the path where this one left it.
                v.clearPending = false;
                v.handOverMode = handOverScreen == scanlog::kDeepScreen ? SearchMode::Deep : SearchMode::Basic;
            } else {
                v.message = msg::MediaMoved;
            }
            break;
    }
    return v;
}

PendingLogDecision decidePendingLog(const scanlog::ScanLogHeader& header, bool deepScreenAvailable) {
    using Status = scanlog::ScanLogHeader::Status;
    PendingLogDecision d;
    if (header.status == Status::CannotOpen) {
        d.action = PendingLogAction::CannotOpen;
        return d;
    }
    if (header.status != Status::Valid) {
        d.message = msg::InvalidLog;
        return d;
    }
    if (header.screen == scanlog::kBasicScreen) {
        d.action = PendingLogAction::OpenScreen;
        d.mode = SearchMode::Basic;
    } else if (header.screen == scanlog::kDeepScreen && deepScreenAvailable) {
        d.action = PendingLogAction::OpenScreen;
        d.mode = SearchMode::Deep;
    } else if (header.screen == scanlog::kDeepScreen) {
        d.message = msg::DeepLogNotAvailable;
    } else {
        d.message = msg::InvalidLog;
    }
    return d;
}

}  // namespace salvage::app
