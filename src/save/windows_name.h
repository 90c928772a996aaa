#pragma once
// The rules Windows puts on a name in a folder, applied to a name read from
// a disk (after cleanRecoveredName) where the destination is a Windows
// folder: a name the system would refuse or read as something else gets
// "_" where it breaks a rule.

#include <string>
#include <string_view>

namespace salvage::save {

// `<>:"\|?*` become "_"; a trailing dot or blank becomes "_" (the system
// drops them, so "a." and "a" would be one file); a device name (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, also with an extension or trailing
// blanks, in any case: "nul.txt", "Com1") gets "_" in front.
std::string windowsSafeName(std::string_view name);

// Whether the name's part before its first dot, blanks at its end dropped,
// is a device name of Windows.
bool isWindowsDeviceName(std::string_view name);

}  // namespace salvage::save
