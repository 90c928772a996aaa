// A failing disk for the tests: a FUSE file system with one file that
// serves an image file read-only, with read errors (EIO) and slow reads at
// listed sector ranges, as a dying drive gives them.
//
//   failing_device MOUNTPOINT --image FILE [--name disk.img] [--sector 512]
//                  [--bad FIRST:COUNT,...] [--slow FIRST:COUNT:MS,...] [--fuse-debug]
//
// Runs in the foreground until unmounted (fusermount3 -u MOUNTPOINT) or
// sent SIGTERM. Reads bypass the page cache (direct_io), so each read of the
// reader reaches this program with its own offset and length: a read that
// reaches a bad sector gives the bytes before it (a short read) or, when it
// starts on one, EIO.

#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Covers the half-open run of sectors from first to first + count, counted in units of
// config.sector. delayMs stays 0 for bad ranges, since only the slow list is parsed with a delay.
struct Range {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    unsigned delayMs = 0;
};

struct Config {
    std::string image;
    std::string name = "disk.img";
    std::uint64_t sector = 512;
    std::vector<Range> bad;
    std::vector<Range> slow;
    int fd = -1;
    std::uint64_t size = 0;
};

// main fills this before fuse_main starts, and the callbacks only read it. With -s the callbacks
// run on one thread, so it needs no lock.
Config config;

// Cuts the text at commas and appends one Range per item, so an option given twice adds to its
// list. Base 0 lets numbers be decimal or hex: "100:8,0x200:1" gives sectors 100 to 107 and sector
// 512. On a malformed item it returns false with the earlier items already in `out`, which is
// harmless because main then exits.
bool parseRanges(const char* text, bool withDelay, std::vector<Range>& out) {
    std::string s(text);
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t comma = s.find(',', at);
        if (comma == std::string::npos) comma = s.size();
        const std::string item = s.substr(at, comma - at);
        Range r;
        char* end = nullptr;
        r.first = std::strtoull(item.c_str(), &end, 0);
        if (*end != ':') return false;
        r.count = std::strtoull(end + 1, &end, 0);
        if (withDelay) {
            if (*end != ':') return false;
            r.delayMs = static_cast<unsigned>(std::strtoul(end + 1, &end, 0));
        }
        // The number must reach the end of the item, so "5:2x" is refused. A count of 0 is refused
        // because the overlap test in readOp would still match such a range inside a longer read
        // and cut the read there.
        if (*end != '\0' || r.count == 0) return false;
        out.push_back(r);
        at = comma + 1;
    }
    return true;
}

bool isFile(const char* path) { return path[0] == '/' && config.name == path + 1; }

// Knows two paths, the root folder and the one file. The size given here is the image's own, which
// is what FailingMount compares to tell that the mount is up.
int getattrOp(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (!isFile(path)) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(config.size);
    return 0;
}

int readdirOp(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    // Offset 0 in every fill call means the whole listing is handed over in one pass, so the
    // offset FUSE passes in can be ignored.
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, config.name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int openOp(const char* path, fuse_file_info* fi) {
    if (!isFile(path)) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    // Without this the kernel could answer from its cache or read ahead, and the offsets and
    // lengths seen by readOp would no longer be the reader's own.
    fi->direct_io = 1;
    return 0;
}

int readOp(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (!isFile(path)) return -ENOENT;
    const auto start = static_cast<std::uint64_t>(offset);
    // Gives end of file, and also keeps the subtraction below from wrapping around.
    if (start >= config.size) return 0;
    std::uint64_t length = std::min<std::uint64_t>(size, config.size - start);
    // The sectors touched are firstSector up to but not including endSector, partly read ones
    // included. With 512-byte sectors, 100 bytes at offset 1000 give 1 and (1100 + 511) / 512 = 3,
    // so sectors 1 and 2.
    const std::uint64_t firstSector = start / config.sector;
    const std::uint64_t endSector = (start + length + config.sector - 1) / config.sector;
    // The delays of all slow ranges the read touches add up. They come before the bad sector
    // check, so a read that ends in EIO is slowed too.
    for (const Range& r : config.slow)
        if (r.first < endSector && firstSector < r.first + r.count)
            std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    // The first bad sector the read reaches ends it.
    std::uint64_t stop = endSector;
    // Finds the lowest bad sector within the read, whatever the order of the list. The max covers
    // a read that starts inside a range: with bad 10:4, a read from sector 8 stops at 10, while
    // one from sector 12 stops at 12 and so fails.
    for (const Range& r : config.bad)
        if (r.first < endSector && firstSector < r.first + r.count)
            stop = std::min(stop, std::max(r.first, firstSector));
    if (stop == firstSector) return -EIO;
    // Keeps the bytes before the bad sector: from offset 4096 with stop at 10, that is 5120 - 4096
    // = 1024 bytes. Subtracting `start` also makes this right for a read that begins in
    // mid-sector.
    if (stop < endSector) length = stop * config.sector - start;
    std::uint64_t done = 0;
    // pread may give fewer bytes than asked, and with direct_io the reader would take that as a
    // short read caused by a bad sector. The loop ends early only if the image file itself ends.
    while (done < length) {
        const ssize_t n = ::pread(config.fd, buf + done, length - done, static_cast<off_t>(start + done));
        if (n < 0) return -errno;
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<int>(done);
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s MOUNTPOINT --image FILE [--name NAME] [--sector BYTES] [--bad FIRST:COUNT,...] "
                 "[--slow FIRST:COUNT:MS,...] [--fuse-debug]\n",
                 program);
    return 2;
}

}  // namespace

// Exits with 2 for a wrong command line and 1 when the image cannot be opened, otherwise with the
// result of fuse_main, which returns after the unmount.
int main(int argc, char** argv) {
    if (argc < 2) return usage(argv[0]);
    std::string mountpoint;
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after the option and moves `i` past it, so the loop does not read it as
        // an option. Gives null when the option is the last word.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--image") {
            const char* v = value();
            if (!v) return usage(argv[0]);
            config.image = v;
        } else if (arg == "--name") {
            const char* v = value();
            // The name is a single entry of the root folder, so it cannot hold a slash.
            if (!v || std::strchr(v, '/')) return usage(argv[0]);
            config.name = v;
        } else if (arg == "--sector") {
            const char* v = value();
            if (!v) return usage(argv[0]);
            config.sector = std::strtoull(v, nullptr, 0);
            if (config.sector == 0) return usage(argv[0]);
        } else if (arg == "--bad") {
            const char* v = value();
            if (!v || !parseRanges(v, false, config.bad)) return usage(argv[0]);
        } else if (arg == "--slow") {
            const char* v = value();
            if (!v || !parseRanges(v, true, config.slow)) return usage(argv[0]);
        } else if (arg == "--fuse-debug") {
            debug = true;
        } else if (mountpoint.empty() && arg[0] != '-') {
            mountpoint = arg;
        } else {
            return usage(argv[0]);
        }
    }
    if (mountpoint.empty() || config.image.empty()) return usage(argv[0]);
    config.fd = ::open(config.image.c_str(), O_RDONLY | O_CLOEXEC);
    if (config.fd < 0) {
        std::fprintf(stderr, "failing_device: cannot open %s: %s\n", config.image.c_str(), std::strerror(errno));
        return 1;
    }
    struct stat st {};
    ::fstat(config.fd, &st);
    config.size = static_cast<std::uint64_t>(st.st_size);

    fuse_operations ops{};
    ops.getattr = getattrOp;
    ops.readdir = readdirOp;
    ops.open = openOp;
    ops.read = readOp;
    // -f keeps the server in the process that was started, so the pid its parent holds stays the
    // right one to signal and wait for. -s handles one request at a time, so a slow read also
    // holds up those behind it.
    std::vector<std::string> args = {argv[0], mountpoint, "-f", "-s", "-o", "ro,fsname=failing_device"};
    if (debug) args.push_back("-d");
    std::vector<char*> fuseArgv;
    // The pointers lead into the strings of `args`, so nothing may be added to it from here on.
    for (auto& a : args) fuseArgv.push_back(a.data());
    return fuse_main(static_cast<int>(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
}
