// No privileged opener on Windows: reading a disk needs the program to run
// elevated (as administrator), which the system asks for when it starts,
// not per device. The opener hooks exist so that the same callers build.
#include <cerrno>
#include <cstring>

#include "platform/privileged_open.h"

namespace salvage::platform {

bool privilegedOpenMayHelp(int, bool) { return false; }

int openWithPrivilege(const std::string&, int code, bool, Error* error) {
    report(error, Error{ErrorKind::CannotOpen, kNoSector,
                        std::string(std::strerror(code)) + " (run the program as administrator to read disks)", code});
    return -1;
}

std::string udisksBlockObjectPath(const std::string&) { return {}; }

}  // namespace salvage::platform
