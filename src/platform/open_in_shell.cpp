#include "platform/open_in_shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace salvage::platform {

namespace {

// Runs `opener path` and returns its exit status, -1 when it could not run.
int runOpener(const std::string& opener, const std::string& path) {
    std::string program = opener;
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ShellOpenResult openInShell(const std::string& path, const std::string& opener) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {false, "Does not exist."};
    if (runOpener(opener, path) == 0) return {true, {}};
    if (S_ISDIR(st.st_mode)) return {false, {}};
    // No program takes the type: show the file in its folder instead.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    return {runOpener(opener, folder) == 0, {}};
}

}  // namespace salvage::platform
