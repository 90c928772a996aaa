// The tests' shell commands on a POSIX system (popen through /bin/sh).
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/test_support.h"

namespace salvage::test {

// popen carries only standard output, so standard error goes through a file in a temporary folder
// that lasts until the return.
CommandResult runCommand(const std::string& commandLine) {
    TempDir tmp;
    const std::string errFile = tmp.file("stderr");
    const std::string full = commandLine + " 2>" + shellQuote(errFile);
    CommandResult result;
    FILE* pipe = ::popen(full.c_str(), "r");
    // exitCode is still -1 here, as it is for a shell ended by a signal.
    if (!pipe) return result;
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.out.append(buf.data(), n);
    // Waits for the shell to end before the error file is read.
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
}

}  // namespace salvage::test
