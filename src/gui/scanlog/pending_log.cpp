#include "gui/scanlog/pending_log.h"

#include "app/scan_log_commands.h"
#include "scanlog/scan_log_loader.h"

namespace salvage::gui {

PendingLogResult openPendingLog(app::AppContext& context, app::Prompt& prompt,
                                const std::function<void(SearchMode mode)>& openScreen) {
    if (context.pendingLogPath.empty()) return PendingLogResult::Nothing;
    const app::PendingLogDecision d =
        app::decidePendingLog(scanlog::readScanLogHeader(context.pendingLogPath), /*deepScreenAvailable=*/true);
    switch (d.action) {
        case app::PendingLogAction::OpenScreen:
            openScreen(d.mode);
            return PendingLogResult::ScreenOpened;
        case app::PendingLogAction::CannotOpen:
            context.pendingLogPath.clear();
            return PendingLogResult::CannotOpen;
        case app::PendingLogAction::Refuse:
            break;
    }
    context.pendingLogPath.clear();
    prompt.tell(d.message);
    return PendingLogResult::Refused;
}

PendingLogResult loadLogFromMainWindow(app::AppContext& context, app::Prompt& prompt, QWidget* window,
                                       const std::function<void(SearchMode mode)>& openScreen,
                                       const LogFileChooser& chooser) {
    const std::string path = chooser(window, QString::fromStdString(app::logDialogFilter(context.profile)));
    if (path.empty()) return PendingLogResult::Nothing;
    context.pendingLogPath = path;
    const PendingLogResult result = openPendingLog(context, prompt, openScreen);
    if (result == PendingLogResult::CannotOpen) prompt.tell(app::msg::LogCannotOpen);
    return result;
}

}  // namespace salvage::gui
