/*
 * Writes a disk image through one descriptor, replaces small files whole, and tells whether a
 * target lies on the storage being read. Most calls answer 0 or an errno value; ImageFile::open
 * and readSmallFile hand the reason back through a parameter. Bytes given to writeAt are sure to
 * be on disk only after sync succeeds, since startWriteback merely begins the transfer.
 * onSourceStorage compares device numbers, which wholeDisk first maps from a partition to its
 * disk.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image_file.h"

namespace salvage::platform {

std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, bool create, Error* error) {
    // O_EXCL makes creation fail with EEXIST when the name is taken, so an existing image is
    // opened only when `create` is false.
    const int flags = O_RDWR | O_CLOEXEC | O_LARGEFILE | (create ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        // Saved at once, because later calls may change errno.
        const int code = errno;
        report(error, Error{ErrorKind::CannotOpen, kNoSector, std::strerror(code), code});
        return nullptr;
    }
    struct stat st {};
    // A device node opens for writing just as a file does; this check keeps image data from being
    // written to one.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        report(error, Error{ErrorKind::CannotOpen, kNoSector, "not a regular file", EINVAL});
        return nullptr;
    }
    return std::unique_ptr<ImageFile>(new ImageFile(fd));
}

ImageFile::~ImageFile() { ::close(fd_); }

int ImageFile::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        // pwrite may take less than asked. With 4096 bytes for offset 8192, a first write of 1024
        // leaves 3072 for offset 9216.
        const ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // No progress and no errno: trying again could loop forever, so it counts as a full disk.
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ImageFile::setSize(std::uint64_t size) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    // Only ever grown: a shorter size would cut rescued data off.
    if (static_cast<std::uint64_t>(st.st_size) >= size) return 0;
    // The added range reads as zeros until it is written.
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int ImageFile::sync() { return ::fdatasync(fd_) == 0 ? 0 : errno; }

void ImageFile::startWriteback(std::uint64_t offset, std::size_t length) {
    // Only a hint: a failure shows at the next sync.
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

int replaceFileAtomically(const std::string& path, const std::string& contents) {
    // In the same folder as `path`, so the rename stays within one directory and swaps the name in
    // one step.
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return code;
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return code;
    }
    if (::close(fd) != 0) return errno;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return code;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The rename is a change to the folder, so the folder is synced too. A bare name has no parent
    // and uses ".". Failure here is not reported: the new file is already in place.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

bool readSmallFile(const std::string& path, std::string& contents, int& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno != 0 ? errno : ENOENT;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    contents = text.str();
    return true;
}

namespace {

// The whole disk a device number belongs to (itself when it is one), from sysfs.
dev_t wholeDisk(dev_t dev) {
    const std::string node = "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::error_code ec;
    // sysfs gives only partitions this attribute. For 8:17 the link resolves to a folder such as
    // .../sdb/sdb1, whose parent's "dev" reads "8:16".
    if (!std::filesystem::exists(node + "/partition", ec)) return dev;
    const auto parent = std::filesystem::canonical(node, ec).parent_path();
    if (ec) return dev;
    std::ifstream in(parent / "dev");
    unsigned maj = 0, min = 0;
    char colon = 0;
    if (in >> maj >> colon >> min && colon == ':') return makedev(maj, min);
    return dev;
}

}  // namespace

bool onSourceStorage(const std::string& sourcePath, const std::string& target) {
    struct stat source {};
    if (::stat(sourcePath.c_str(), &source) != 0) return false;
    struct stat at {};
    std::filesystem::path probe = std::filesystem::absolute(target).lexically_normal();
    bool exists = ::stat(probe.c_str(), &at) == 0;
    // Equal device and inode mean the same file, even when reached through a link.
    if (exists && at.st_dev == source.st_dev && at.st_ino == source.st_ino) return true;
    // Ends with `at` describing the nearest existing ancestor: /mnt for /mnt/new/a.img when only
    // /mnt exists.
    if (!exists) {
        // The folder the file would be made in.
        while (probe.has_relative_path() && ::stat(probe.c_str(), &at) != 0) probe = probe.parent_path();
    }
    if (!S_ISBLK(source.st_mode)) return false;
    // For a device node st_rdev names the device itself; st_dev would name the file system holding
    // the node.
    if (exists && S_ISBLK(at.st_mode) && wholeDisk(at.st_rdev) == wholeDisk(source.st_rdev)) return true;
    // A target on sdb1 (8:17) matches a source sdb2 (8:18), as both map to 8:16.
    return wholeDisk(at.st_dev) == wholeDisk(source.st_rdev);
}

}  // namespace salvage::platform
