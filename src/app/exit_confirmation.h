#pragma once
// The three-button question shown when a screen with unsaved results is
// closed: save the scanning log first, leave without it, or stay.

#include "app/prompt.h"

namespace salvage::app {

enum class ExitChoice { SaveBeforeExit, ExitWithoutSaving, DoNotExit };

// Caption "Confirm"; Yes is "Save before Exit", No "Exit without Saving",
// Cancel "Do not Exit" (also what closing the box means).
PromptRequest exitConfirmationRequest();

ExitChoice askExitConfirmation(Prompt& prompt);

}  // namespace salvage::app
