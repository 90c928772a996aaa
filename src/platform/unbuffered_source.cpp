#include "platform/unbuffered_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace salvage::platform {

std::unique_ptr<UnbufferedSource> UnbufferedSource::open(const std::string& path, Error* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_LARGEFILE | O_DIRECT);
    if (fd >= 0) {
        if (auto file = DeviceFile::fromDescriptor(fd, path, error))
            return std::unique_ptr<UnbufferedSource>(new UnbufferedSource(std::move(file), true));
        return nullptr;
    }
    // Refused for O_DIRECT (EINVAL) or for anything else: the plain open
    // either works or says why it does not (and may ask for privilege).
    auto file = DeviceFile::open(path, error);
    if (!file) return nullptr;
    return std::unique_ptr<UnbufferedSource>(new UnbufferedSource(std::move(file), false));
}

bool UnbufferedSource::reopenBuffered() {
    auto file = DeviceFile::open(file_->path());
    if (!file) return false;
    file_ = std::move(file);
    direct_ = false;
    return true;
}

UnbufferedSource::Read UnbufferedSource::read(std::uint64_t offset, void* buffer, std::size_t length) {
    Read out;
    auto* bytes = static_cast<char*>(buffer);
    while (out.bytes < length) {
        const ssize_t n =
            ::pread(file_->fd(), bytes + out.bytes, length - out.bytes, static_cast<off_t>(offset + out.bytes));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A file system that opened with O_DIRECT but does not read so.
            if (errno == EINVAL && direct_ && !anyRead_ && reopenBuffered()) continue;
            out.error = errno;
            return out;
        }
        if (n == 0) break;
        anyRead_ = true;
        out.bytes += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace salvage::platform
