#pragma once
// The main window's side of a scanning log: the log named on the command
// line or chosen with its Load Log button is looked at (its header only) and
// the screen it belongs to is opened, which then loads the whole log.

#include <functional>
#include <string>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/scanlog/log_file_dialogs.h"

class QWidget;

namespace salvage::gui {

enum class PendingLogResult {
    Nothing,       // no pendingLogPath
    ScreenOpened,  // openScreen was called; pendingLogPath stays for the screen
    Refused,       // the message was shown, pendingLogPath cleared
    CannotOpen,    // the file cannot be opened; nothing shown, pendingLogPath cleared
};

// openPendingLog: reads the header of pendingLogPath and calls `openScreen`
// with the mode of the log's screen (SearchMode::Basic); a broken header, or a
// screen this program lacks, shows its message. At start-up a CannotOpen
// answer ends the program with code 0.
PendingLogResult openPendingLog(app::AppContext& context, app::Prompt& prompt,
                                const std::function<void(SearchMode mode)>& openScreen);

// The main window's Load Log: the open dialog, then openPendingLog. A chosen
// file that cannot be read is reported here (it does not end the program).
PendingLogResult loadLogFromMainWindow(app::AppContext& context, app::Prompt& prompt, QWidget* window,
                                       const std::function<void(SearchMode mode)>& openScreen,
                                       const LogFileChooser& chooser = chooseLogToOpen);

}  // namespace salvage::gui
