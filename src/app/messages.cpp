#include "app/messages.h"

namespace salvage::app {

std::string askExitText(const std::string& productTitle) { return "Do you want to exit from " + productTitle + "?"; }

std::string completionText(SearchKind kind, bool found, bool stopped) {
    if (kind == SearchKind::Photo || kind == SearchKind::Video || kind == SearchKind::Signature)
        return stopped ? "Searching of files in specified disk sectors is stopped."
                       : "Searching of files in specified disk sectors is completed.";
    const std::string mode = kind == SearchKind::Basic ? "Basic" : "Deep";
    if (!found) return "Recovery is not possible in " + mode + " Search Mode, use other search modes to recover your data.";
    return std::string("Recovery is ") + (stopped ? "stopped" : "completed") + " in " + mode +
           " Search Mode, If your data is not recovered, use other search modes to recover your data.";
}

}  // namespace salvage::app
