#pragma once
// Start-up of the desktop program: the command line, the attached images,
// the definition-file check, and the main window.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/prompt.h"
#include "salvage_dlg.h"

namespace salvage::gui {

class CSalvageApp {
public:
    CSalvageApp(app::AppContext& context, app::Prompt& prompt);
    ~CSalvageApp();

    // Runs the start-up sequence for `args` (without the program name) as
    // the program `programFile`. Returns the exit code when the program must
    // end before its window opens (a missing definition file); otherwise
    // creates the main window and returns nullopt.
    std::optional<int> start(const std::vector<std::string>& args, const std::string& programFile);

    CSalvageDlg* mainWindow() const { return mainWindow_.get(); }

private:
    app::AppContext& context_;
    app::Prompt& prompt_;
    std::unique_ptr<CSalvageDlg> mainWindow_;
};

}  // namespace salvage::gui
