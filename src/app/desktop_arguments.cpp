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

std::optional<std::string> desktopInformation(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--image") {
            ++i;  // its file, whatever it is called
        } else if (a == "--version") {
            return std::string("salvage ") + SALVAGE_VERSION + "\n";
        } else if (a == "--help" || a == "-h") {
            return "Usage: salvage [--image FILE]... [--all-disks] [LOG.KVL]\n"
                   "Salvage Data Recovery, the desktop program: recovers deleted files and folders from FAT, exFAT\n"
                   "and NTFS drives and disk images, finds lost partitions and carves files by their signatures.\n"
                   "LOG.KVL, a scanning log saved earlier, opens with its results.\n"
                   "\n"
                   "Options:\n"
                   "  --image FILE   attach a disk image as the next disk number (repeatable)\n"
                   "  --all-disks    list every disk, not only removable and external ones\n"
                   "  -h, --help     print this help and exit\n"
                   "  --version      print the version and exit\n"
                   "\n"
                   "Devices are only ever opened for reading. A device the user may not read is opened\n"
                   "through the system's disk service (udisks2), which asks for authorisation first.\n";
        }
    }
    return std::nullopt;
}

}  // namespace salvage::app
