#include "app/exit_confirmation.h"

namespace salvage::app {

PromptRequest exitConfirmationRequest() {
    PromptRequest r;
    r.text = "Do you want to save scanning log file before exit from Software?";
    r.detail = "You can use the scanning log to directly load the recovery results without scanning the drive again.";
    r.caption = "Confirm";
    r.buttons = PromptButtons::YesNoCancel;
    r.defaultAnswer = PromptAnswer::Cancel;
    r.buttonTexts = {"Save before Exit", "Exit without Saving", "Do not Exit"};
    return r;
}

ExitChoice askExitConfirmation(Prompt& prompt) {
    switch (prompt.ask(exitConfirmationRequest())) {
        case PromptAnswer::Yes:
            return ExitChoice::SaveBeforeExit;
        case PromptAnswer::No:
            return ExitChoice::ExitWithoutSaving;
        default:
            return ExitChoice::DoNotExit;
    }
}

}  // namespace salvage::app
