/*
 * Prepares the shared context_ step by step and builds the main window from it last. The parsed
 * arguments change the context before the definition folder is worked out and its files are
 * loaded, and images are attached only after that. A definition failure is the one problem that
 * ends the start; the others are told through prompt_ and the sequence goes on.
 */
#include "salvage_app.h"

#include "app/desktop_arguments.h"
#include "app/messages.h"
#include "app/startup.h"
#include "common/error.h"
#include "platform/log_association.h"
#include "platform/program_paths.h"

namespace salvage::gui {

CSalvageApp::CSalvageApp(app::AppContext& context, app::Prompt& prompt) : context_(context), prompt_(prompt) {}

CSalvageApp::~CSalvageApp() = default;

std::optional<int> CSalvageApp::start(const std::vector<std::string>& args, const std::string& programFile) {
    // Scanning-log files open with this program; written on every start, and
    // a failure only tells.
    const std::optional<std::string> dataHome = platform::userDataHome();
    // Without a data home the registration is not tried; a true result from it counts as failure,
    // so one warning serves both cases.
    if (!dataHome || platform::registerLogAssociation(programFile, context_.profile.logExtension, *dataHome,
                                                      context_.profile.productTitle))
        prompt_.tell(app::msg::AssociationFailed, app::PromptIcon::Warning);

    const app::DesktopArguments arguments = app::parseDesktopArguments(args);
    if (!arguments.error.empty()) prompt_.tell(arguments.error, app::PromptIcon::Warning);
    context_.pendingLogPath = arguments.pendingLogPath;
    // Only switches the flag on: a profile that already has it keeps it when the argument is
    // absent.
    if (arguments.allDisks) context_.profile.allDisksProfile = true;

    context_.programFolder = platform::folderOfProgram(programFile);
    context_.programBaseName = platform::baseNameOfProgram(programFile);
    context_.definitionFolder = app::definitionFolder(context_.profile, context_.programFolder,
                                                      app::installedDefinitionFolder(context_.programFolder));
    const app::DefinitionStartup definitions =
        app::loadDefinitionFiles(context_.profile, context_.definitionFolder, context_.definitions);
    if (definitions.failure) {
        prompt_.tell(*definitions.failure);
        // mainWindow() is still null on this path.
        return 0;
    }
    if (!definitions.refusals.empty()) prompt_.tell(app::refusedDefinitionsMessage(definitions.refusals));

    // Images named on the command line become disks before any screen lists them.
    for (const std::string& image : arguments.images) {
        Error error;
        // A negative result means failure; the loop goes on with the remaining images.
        if (context_.registry->attachImage(image, &error) < 0)
            prompt_.tell("Could not attach the disk image " + image + ": " + error.detail, app::PromptIcon::Warning);
    }

    // The window keeps references to context_ and prompt_, so both must outlive it.
    mainWindow_ = std::make_unique<CSalvageDlg>(context_, prompt_);
    mainWindow_->setTemporaryFolder(platform::privateTempFolder());
    return std::nullopt;
}

}  // namespace salvage::gui
