#include "app/desktop_arguments.h"

#include "app/startup.h"

namespace salvage::app {

DesktopArguments parseDesktopArguments(const std::vector<std::string>& args) {
    DesktopArguments out;
    std::string rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--image") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                out.error = "--image needs a file";
                continue;
            }
            out.images.push_back(args[++i]);
        } else if (a == "--all-disks") {
            out.allDisks = true;
        } else if (a.rfind("--image=", 0) == 0) {
            if (a.size() == 8)
                out.error = "--image needs a file";
            else
                out.images.push_back(a.substr(8));
        } else {
            if (!rest.empty()) rest += ' ';
            rest += a;
        }
    }
    out.pendingLogPath = pendingLogPathFromCommandLine(rest);
    return out;
}

}  // namespace salvage::app
