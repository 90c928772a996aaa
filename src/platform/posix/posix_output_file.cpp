// OutputFile on a POSIX system: a descriptor made with O_CREAT | O_EXCL,
// which fails on any name that is taken and, by its definition, does not
// follow a link at the last component.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"
#include "platform/path_ops.h"

namespace salvage::platform {

namespace {

class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_ && !removed_) ::unlink(path_.c_str());
    }

    int write(const void* data, std::size_t length) override {
        if (fd_ < 0) return EBADF;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (length > 0) {
            const ssize_t n = ::write(fd_, bytes, length);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return ENOSPC;
            bytes += n;
            length -= static_cast<std::size_t>(n);
        }
        return 0;
    }

    int sync() override {
        if (fd_ < 0) return EBADF;
        return ::fsync(fd_) == 0 ? 0 : errno;
    }

    int setTimes(const FileTimes& times) override {
        if (removed_) return ENOENT;
        struct timespec values[2]{};
        values[0].tv_sec = static_cast<time_t>(times.accessed.seconds);
        values[0].tv_nsec = static_cast<long>(times.accessed.nanoseconds);
        values[1].tv_sec = static_cast<time_t>(times.modified.seconds);
        values[1].tv_nsec = static_cast<long>(times.modified.nanoseconds);
        // A committed file is found by its name; a link there is not the
        // file made here and is left alone.
        const int result =
            fd_ >= 0 ? ::futimens(fd_, values) : ::utimensat(AT_FDCWD, path_.c_str(), values, AT_SYMLINK_NOFOLLOW);
        return result == 0 ? 0 : errno;
    }

    int commit() override {
        if (removed_) return 0;
        kept_ = true;
        if (fd_ < 0) return 0;
        // The descriptor is gone after close whatever it returns; EINTR
        // included, it must not be closed again.
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

    int moveTo(const std::string& newPath) override {
        if (removed_) return ENOENT;
        const int error = renameWithoutReplacing(path_, newPath);
        if (error != 0) return error;
        path_ = newPath;
        kept_ = true;
        return 0;
    }

    void discard() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!removed_) ::unlink(path_.c_str());
        removed_ = true;
        kept_ = false;
    }

    const std::string& path() const override { return path_; }

private:
    int fd_;
    std::string path_;
    bool kept_ = false;     // committed or moved: it stays
    bool removed_ = false;  // discarded
};

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int& error, const OutputFileOptions& options) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(options.permissions));
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixOutputFile>(fd, path);
}

}  // namespace salvage::platform
