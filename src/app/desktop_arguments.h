#pragma once
// The desktop program's command line: `--image FILE` (repeatable, also
// `--image=FILE`) attaches disk images; `--all-disks` lists fixed disks too,
// as salvage-cli's option of that name does; whatever else is there is the
// scanning-log path, taken as the rest of the command line.

#include <optional>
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

// What the program answers before it opens any window (and without a
// display): the text for `--help` (also `-h`) or `--version` anywhere on the
// command line but as the file of `--image`, the first one named winning.
// nullopt when neither is asked for. The help lists the options above in the
// form the manual page is made from.
std::optional<std::string> desktopInformation(const std::vector<std::string>& args);

}  // namespace salvage::app
