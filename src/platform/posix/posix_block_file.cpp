#include "platform/posix/posix_block_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"
#include "platform/privileged_open.h"

namespace salvage::platform {

namespace {
// The system's reason, as the callers put it after the path.
Error failure(int code) { return Error{ErrorKind::CannotOpen, kNoSector, std::strerror(code), code}; }
}  // namespace

std::shared_ptr<BlockFile> BlockFile::open(const std::string& path, Error* error, const BlockFileOptions& options) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (fd < 0) {
        // A block device the user may not read: the privileged opener, when
        // a front end installed one, may still get it opened read-only.
        const int code = errno;
        struct stat st {};
        const bool blockDevice = ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
        fd = openWithPrivilege(path, code, blockDevice, error);
        if (fd < 0) return nullptr;
    }
    auto file = PosixBlockFile::fromDescriptor(fd, path, error);
    // Set on the open descriptor, so that a privileged open gets it too;
    // where it is refused the file stays buffered.
    if (file && options.unbuffered) file->makeUnbuffered();
    return file;
}

bool PosixBlockFile::makeUnbuffered() {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) return false;
    direct_ = true;
    return true;
}

std::size_t PosixBlockFile::readAlignment() const { return direct_ ? logicalSectorSize() : 1; }

std::shared_ptr<PosixBlockFile> PosixBlockFile::fromDescriptor(int fd, const std::string& path, Error* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        report(error, failure(errno));
        ::close(fd);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        report(error, failure(EISDIR));
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        report(error, Error{ErrorKind::CannotOpen, kNoSector, "the descriptor is not read-only", EBADF});
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<PosixBlockFile>(new PosixBlockFile(fd, path, S_ISBLK(st.st_mode)));
}

PosixBlockFile::PosixBlockFile(int fd, std::string path, bool blockDevice)
    : fd_(fd), path_(std::move(path)), blockDevice_(blockDevice) {}

PosixBlockFile::~PosixBlockFile() { ::close(fd_); }

BlockRead PosixBlockFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Accepted at the open but refused for this read: read buffered from now on.
            if (errno == EINVAL && direct_.exchange(false)) {
                const int flags = ::fcntl(fd_, F_GETFL);
                if (flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) == 0) continue;
            }
            return BlockRead{done, errno != 0 ? errno : EIO};
        }
        if (n == 0) break;  // end of the device
        done += static_cast<std::size_t>(n);
    }
    return BlockRead{done, 0};
}

std::uint64_t PosixBlockFile::size() const {
    if (blockDevice_) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &bytes) == 0) return bytes;
        return 0;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

BlockFile::DataStretch PosixBlockFile::dataFrom(std::uint64_t offset) const {
    const std::uint64_t total = size();
    if (offset >= total) return {total, total};
    if (blockDevice_) return {offset, total};
    const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) {
        // ENXIO: nothing but a hole from `offset` to the end. Anything else
        // (EINVAL where the file system has no such query): all data.
        if (errno == ENXIO) return {total, total};
        return {offset, total};
    }
    const auto start = std::min<std::uint64_t>(static_cast<std::uint64_t>(data), total);
    const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
    const std::uint64_t end = hole < 0 ? total : std::clamp<std::uint64_t>(static_cast<std::uint64_t>(hole), start, total);
    return {start, end};
}

std::uint32_t PosixBlockFile::logicalSectorSize() const {
    if (blockDevice_) {
        int bytes = 0;
        if (::ioctl(fd_, BLKSSZGET, &bytes) == 0 && bytes >= 512) return static_cast<std::uint32_t>(bytes);
    }
    return kSectorSize;
}

}  // namespace salvage::platform
