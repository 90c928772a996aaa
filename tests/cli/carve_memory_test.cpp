// A carve's memory is bounded by the files pending at a time, not by the
// files it carved: images with a video header in every sector (every sector
// a file of its own) are carved with the listing, the JSON rows and the
// report of every file, and the larger image, with eight times the files,
// costs the program hardly more memory than the smaller one.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace salvage {
namespace {

// An MP4 "ftyp" box header at the start of every sector.
void writeHeaderImage(const std::string& path, std::size_t sectors) {
    std::vector<std::uint8_t> sector(512, 0);
    const std::uint8_t box[] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    std::copy(std::begin(box), std::end(box), sector.begin());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sectors * 512);
    for (std::size_t i = 0; i < sectors; ++i) bytes.insert(bytes.end(), sector.begin(), sector.end());
    test::writeFile(path, bytes);
}

// Runs the carve with its output thrown away; returns the peak resident
// size of that process in KiB (0 when it failed).
long carvePeakKib(const std::string& image, const std::string& dest, const std::vector<std::string>& options) {
    std::vector<std::string> args = {test::binPath("salvage-cli"), "--quiet", "carve", image, "--mode", "raw",
                                     "--dest", dest};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return usage.ru_maxrss;
}

TEST(CarveMemory, BoundedByThePendingFilesNotByTheFilesCarved) {
    test::TempDir dir;
    writeHeaderImage(dir.file("small.img"), 2048);
    writeHeaderImage(dir.file("large.img"), 16384);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--json"}, std::vector<std::string>{}}) {
        const long small = carvePeakKib(dir.file("small.img"), dir.file("out-small"), options);
        const long large = carvePeakKib(dir.file("large.img"), dir.file("out-large"), options);
        ASSERT_GT(small, 0);
        ASSERT_GT(large, 0);
        // 14,336 more files: well under 1 KiB each.
        EXPECT_LT(large - small, 6 * 1024) << "peak " << small << " KiB for 2,048 files, " << large
                                           << " KiB for 16,384";
        std::filesystem::remove_all(dir.file("out-small"));
        std::filesystem::remove_all(dir.file("out-large"));
    }
}

}  // namespace
}  // namespace salvage
