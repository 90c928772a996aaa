// The Windows test build has no POSIX shell: the tests that run shell
// commands are not built there (tests/CMakeLists.txt), and a command run
// anyway fails.
#include "support/test_support.h"

namespace salvage::test {

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    result.exitCode = -1;
    result.err = "no shell in the Windows test build: " + commandLine;
    return result;
}

}  // namespace salvage::test
