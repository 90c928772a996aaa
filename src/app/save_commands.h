#pragma once
// What the save commands of the Basic and Deep screens refuse, and with
// which message, before a save starts.

#include <optional>
#include <string>

namespace salvage::app {

namespace msg {
inline constexpr const char* NothingToSave =
    "Saving function is not available at this step.\n\nTo save recovered data, first you need to scan the drive "
    "and recover the lost data.\n\nSelect the Drive from tree and click next to continue.";
// Highlighting a folder does not choose it: the check boxes do.
inline constexpr const char* NothingSelected =
    "Nothing is ticked for saving. Please tick the check boxes of the folders you want to save in the results tree "
    "on the left, then click 'Save Data' again.";
}  // namespace msg

// What a save trigger looks at, in the order it looks.
struct SaveTrigger {
    bool somethingFound = false;
    bool scanRunning = false;  // a scan or a scanning-log load
    bool rootChecked = false;  // the root item of the results tree is checked
};

// "Save Data": the message that refuses the save, or nullopt to save.
std::optional<std::string> saveDataRefusal(const SaveTrigger& trigger);

// The results tree's menu item "Save": nothing found ends it without a
// message, an unchecked root with the same message as "Save Data".
// `refused` is set whenever the save does not go on.
std::optional<std::string> treeMenuSaveRefusal(const SaveTrigger& trigger, bool& refused);

}  // namespace salvage::app
