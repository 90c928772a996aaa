// OutputFile on Windows: CreateFileW with CREATE_NEW, which fails on any
// name that is taken (a file, a folder, a link or junction) and so never
// writes through a link.
#include <windows.h>

#include <cerrno>

#include "platform/output_file.h"
#include "platform/path_ops.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// 100 ns since 1601 from seconds and nanoseconds since 1970.
FILETIME fileTimeOf(const TimeInstant& t) {
    // The seconds from 1601 to 1970. Second 0 with 1500 ns becomes 116444736000000015 ticks; times
    // before 1601 are held at 0.
    constexpr std::int64_t kEpochDifference = 11644473600LL;
    const std::int64_t ticks = (static_cast<std::int64_t>(t.seconds) + kEpochDifference) * 10000000LL +
                               static_cast<std::int64_t>(t.nanoseconds) / 100;
    const auto value = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

int lastError() { return win32::errnoFromWin32(::GetLastError()); }

// The file is provisional until commit() or a successful moveTo() sets kept_; otherwise the
// destructor deletes it. An invalid handle means that writing is over, removed_ that discard() has
// run.
class Win32OutputFile final : public OutputFile {
public:
    Win32OutputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~Win32OutputFile() override {
        // Closed before deleting, because the handle does not share deletion and the file could
        // not be removed by name while open.
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        if (!kept_ && !removed_) ::DeleteFileW(win32::longPath(path_).c_str());
    }

    // Appends at the handle's own position, in pieces that fit a 32-bit count. After commit(),
    // moveTo() or discard() it returns EBADF.
    int write(const void* data, std::size_t length) override {
        if (handle_ == INVALID_HANDLE_VALUE) return EBADF;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (length > 0) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
            DWORD done = 0;
            if (!::WriteFile(handle_, bytes, want, &done, nullptr)) return lastError();
            if (done == 0) return ENOSPC;
            bytes += done;
            length -= done;
        }
        return 0;
    }

    int sync() override {
        if (handle_ == INVALID_HANDLE_VALUE) return EBADF;
        return ::FlushFileBuffers(handle_) ? 0 : lastError();
    }

    int setTimes(const FileTimes& times) override {
        if (removed_) return ENOENT;
        const FILETIME accessed = fileTimeOf(times.accessed);
        const FILETIME modified = fileTimeOf(times.modified);
        // While the file is open its own handle serves, which create() opened with the right to
        // write attributes. The null leaves the creation time alone.
        if (handle_ != INVALID_HANDLE_VALUE) return ::SetFileTime(handle_, nullptr, &accessed, &modified) ? 0 : lastError();
        // A committed file, found by its name; a link there is not followed.
        HANDLE h = ::CreateFileW(win32::longPath(path_).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return lastError();
        const int result = ::SetFileTime(h, nullptr, &accessed, &modified) ? 0 : lastError();
        ::CloseHandle(h);
        return result;
    }

    int commit() override {
        if (removed_) return 0;
        // Set before the close, so a file whose close fails is still kept. Nothing is flushed
        // here: a caller that needs the data on disk calls sync() first, as the handle is gone
        // afterwards.
        kept_ = true;
        if (handle_ == INVALID_HANDLE_VALUE) return 0;
        const int result = ::CloseHandle(handle_) ? 0 : lastError();
        handle_ = INVALID_HANDLE_VALUE;
        return result;
    }

    int moveTo(const std::string& newPath) override {
        if (removed_) return ENOENT;
        // An open file cannot be renamed by name under its own handle's
        // sharing; it is closed first, what was written stays.
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
        const int error = renameWithoutReplacing(path_, newPath);
        // After a failed rename the file keeps its old name but is closed for writing, and unless
        // it was committed before, the destructor deletes it.
        if (error != 0) return error;
        path_ = newPath;
        kept_ = true;
        return 0;
    }

    // Deletes the file even after a commit. A second call deletes nothing, since by then the name
    // may belong to another file.
    void discard() override {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        if (!removed_) ::DeleteFileW(win32::longPath(path_).c_str());
        removed_ = true;
        kept_ = false;
    }

    const std::string& path() const override { return path_; }

private:
    HANDLE handle_;
    std::string path_;
    bool kept_ = false;
    bool removed_ = false;
};

}  // namespace

// On success error is set to 0 and the caller owns a file that vanishes unless it is committed or
// moved. Others may read it while it is being written.
std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, int& error, const OutputFileOptions&) {
    HANDLE h = ::CreateFileW(win32::longPath(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<Win32OutputFile>(h, path);
}

}  // namespace salvage::platform
