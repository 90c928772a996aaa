/*
 * Starts an opener program on a path and sorts the result in three stages: checks before the
 * launch, a short polled wait for an early exit, then a detached thread for a child that still
 * runs. The polling loop ends before that thread starts, so the two never wait on the same child
 * at once.
 */
#include "platform/open_in_shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace salvage::platform {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(10);

bool isExecutableFile(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// Reaps `pid` on a thread of its own: the viewer may run for hours.
void reapInBackground(pid_t pid) {
    // The pid is captured by value because the caller returns while this thread still waits. An
    // interrupted wait is restarted; another error ends the thread.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

bool programAvailable(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return isExecutableFile(program);
    const char* pathVariable = std::getenv("PATH");
    const std::string folders = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // An empty PATH entry means the current folder. The `<=` keeps the one after a trailing colon:
    // "/bin:" gives "/bin", then start is 5, equal to the size, and "." is tried.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (isExecutableFile(folder + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

std::string containingFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ShellOpenResult openInShell(const std::string& path, const std::string& opener, std::chrono::milliseconds answerWait) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {false, "Does not exist.", ShellOpenOutcome::Missing};
    if (!programAvailable(opener)) return {false, {}, ShellOpenOutcome::NoOpener};

    std::string program = opener;
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return {false, {}, ShellOpenOutcome::NoOpener};

    // An early answer: xdg-open exits at once with a failure status when no
    // program takes the type.
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}, ShellOpenOutcome::Opened};
            return {false, {}, ShellOpenOutcome::NoProgram};
        }
        // The exit status cannot be learned here, for instance when SIGCHLD is ignored and the
        // system reaps the child itself. The launch did succeed, so it counts as opened.
        if (done < 0 && errno != EINTR) return {true, {}, ShellOpenOutcome::Opened};
        // Tested after the poll, so even a wait of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kPollStep);
    }
    reapInBackground(pid);
    return {true, {}, ShellOpenOutcome::Opened};
}

}  // namespace salvage::platform
