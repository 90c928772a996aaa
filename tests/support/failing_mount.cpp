/*
 * Starts the failing device program as a child process and waits until its file can be seen
 * through the mount, then takes both down again in the destructor. pid_ is set only once the mount
 * is up; on every other way out of the constructor it stays -1, skipReason_ holds the cause and
 * the destructor has nothing to do. Children that fail to mount are waited for in the constructor
 * itself.
 */
#include "support/failing_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace salvage::test {

namespace {

#ifdef SALVAGE_FAILING_DEVICE
// Writes the form that parseRanges in the device program reads: first 10, count 4 and delay 50
// give "10:4:50", or "10:4" without the delay.
std::string rangesText(const std::vector<FailingRange>& ranges, bool withDelay) {
    std::string text;
    for (const FailingRange& r : ranges) {
        if (!text.empty()) text += ',';
        text += std::to_string(r.first) + ":" + std::to_string(r.count);
        if (withDelay) text += ":" + std::to_string(r.delayMs);
    }
    return text;
}
#endif

// Polls every 20 ms, because waitpid has no time limit of its own. True means the child has also
// been reaped, so its pid must not be used again.
bool waitExited(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

FailingMount::FailingMount(const std::string& image, std::vector<FailingRange> bad, std::vector<FailingRange> slow,
                           std::uint32_t sectorSize) {
#ifndef SALVAGE_FAILING_DEVICE
    skipReason_ = "the failing test device was not built (libfuse3-dev missing)";
    (void)image;
    (void)bad;
    (void)slow;
    (void)sectorSize;
#else
    // Only a probe: it tells a machine without usable FUSE apart from a mount that fails later.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        skipReason_ = std::string("FUSE is not usable here: /dev/fuse: ") + std::strerror(errno);
        return;
    }
    ::close(fuse);
    const std::string mountpoint = mount_.file("m");
    std::filesystem::create_directory(mountpoint);
    std::vector<std::string> args = {SALVAGE_FAILING_DEVICE,    mountpoint, "--image", image, "--sector",
                                     std::to_string(sectorSize)};
    if (!bad.empty()) args.insert(args.end(), {"--bad", rangesText(bad, false)});
    if (!slow.empty()) args.insert(args.end(), {"--slow", rangesText(slow, true)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null. The other pointers lead into
    // `args`, which must stay unchanged until the call.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        skipReason_ = "cannot start the failing test device";
        return;
    }
    // Mounted once the file shows with the image's size.
    struct stat source {};
    ::stat(image.c_str(), &source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat served {};
        // Before the mount, "m" is an empty folder and this stat fails, so a match in size means
        // the device is answering.
        if (::stat(device().c_str(), &served) == 0 && served.st_size == source.st_size) {
            pid_ = pid;
            return;
        }
        int status = 0;
        // The child ended by itself and is reaped here, so its pid is not kept.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            skipReason_ = "the failing test device could not mount (FUSE refused it)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGTERM);
    waitExited(pid, std::chrono::seconds(5));
    skipReason_ = "the failing test device did not mount within 10 s";
#endif
}

// The members are destroyed after this body, so the unmount comes before TempDir removes the
// folder. SIGTERM is the fallback when fusermount3 fails, and SIGKILL follows if the child is
// still there after 5 seconds.
FailingMount::~FailingMount() {
    if (pid_ <= 0) return;
    const std::string unmount = "fusermount3 -u '" + mount_.file("m") + "' 2>/dev/null";
    if (std::system(unmount.c_str()) != 0) ::kill(pid_, SIGTERM);
    if (!waitExited(pid_, std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        waitExited(pid_, std::chrono::seconds(5));
    }
}

}  // namespace salvage::test
