#include "app/save_commands.h"

#include "app/messages.h"

namespace salvage::app {

std::optional<std::string> saveDataRefusal(const SaveTrigger& trigger) {
    if (!trigger.somethingFound) return std::string(msg::NothingToSave);
    if (trigger.scanRunning) return std::string(msg::ScanRunningSave);
    if (!trigger.rootChecked) return std::string(msg::NothingSelected);
    return std::nullopt;
}

std::optional<std::string> treeMenuSaveRefusal(const SaveTrigger& trigger, bool& refused) {
    refused = true;
    if (!trigger.somethingFound || trigger.scanRunning) return std::nullopt;
    if (!trigger.rootChecked) return std::string(msg::NothingSelected);
    refused = false;
    return std::nullopt;
}

}  // namespace salvage::app
