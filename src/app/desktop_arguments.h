#pragma once
// The desktop program's command line: `--image FILE` (repeatable, also
// `--image=FILE`) attaches disk images; `--all-disks` lists fixed disks too,
// as salvage-cli's option of that name does; whatever else is there is the
// scanning-log path, taken as the rest of the command line.

#include <string>
#include <vector>

namespace salvage::app {

struct DesktopArguments {
    std::vector<std::string> images;
    bool allDisks = false;
    std::string pendingLogPath;
    std::string error;  // "--image" without a file; empty when fine
};

// `args` without the program name.
DesktopArguments parseDesktopArguments(const std::vector<std::string>& args);

}  // namespace salvage::app
