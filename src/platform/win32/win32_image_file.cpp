// The imaging run's image file on Windows: a sparse file (FSCTL_SET_SPARSE,
// where the file system has them) written with positioned WriteFile calls.
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/disk_ioctl_results.h"

#include "platform/image_file.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {
// Call it right after the failing call, before another system call can replace the thread's error
// code.
int lastError() { return win32::errnoFromWin32(::GetLastError()); }
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
}  // namespace

// With create set, an existing file makes the open fail instead of being overwritten; without it
// the file must exist. Others may read the image meanwhile but not write it.
std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, bool create, Error* error) {
    HANDLE h = ::CreateFileW(win32::longPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int code = lastError();
        report(error, Error{ErrorKind::CannotOpen, kNoSector, std::strerror(code), code});
        return nullptr;
    }
    // Names such as NUL open too, but are no files that can be sized and written at an offset.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        report(error, Error{ErrorKind::CannotOpen, kNoSector, "not a regular file", EINVAL});
        return nullptr;
    }
    // The outcome is ignored: without sparse support the image is an ordinary file. The count
    // variable is still required, as the call has no OVERLAPPED.
    DWORD ignored = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    // The handle is kept in the descriptor field: a kernel handle value fits.
    return std::unique_ptr<ImageFile>(new ImageFile(static_cast<int>(reinterpret_cast<std::intptr_t>(h))));
}

ImageFile::~ImageFile() { ::CloseHandle(handleOf(fd_)); }

// Returns 0 or an errno value. After a failure the pieces already written stay in the file; a
// length of 0 succeeds without a call.
int ImageFile::writeAt(std::uint64_t offset, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED position{};
        const std::uint64_t at = offset + done;
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        // WriteFile takes a 32-bit count: 2.5 GiB goes as 1, 1 and 0.5 GiB, each at its own
        // offset.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        if (!::WriteFile(handleOf(fd_), bytes + done, want, &n, &position)) return lastError();
        // Success without progress would loop for ever, so it is reported as a full disk.
        if (n == 0) return ENOSPC;
        done += n;
    }
    return 0;
}

int ImageFile::setSize(std::uint64_t size) {
    LARGE_INTEGER current{};
    if (!::GetFileSizeEx(handleOf(fd_), &current)) return lastError();
    // The size only grows: asking for 100 bytes on a file of 200 leaves it alone, so data already
    // imaged is not cut off.
    if (static_cast<std::uint64_t>(current.QuadPart) >= size) return 0;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(handleOf(fd_), FileEndOfFileInfo, &end, sizeof end) ? 0 : lastError();
}

// Windows has no call that starts writing a range without waiting for it
// (FlushFileBuffers waits for the whole file): the hint is not given, the
// next sync writes everything.
void ImageFile::startWriteback(std::uint64_t, std::size_t) {}

int ImageFile::sync() { return ::FlushFileBuffers(handleOf(fd_)) ? 0 : lastError(); }

// Writes a temporary file beside the target, flushes it and renames it over the target. Until the
// rename the old contents stay in place, and a failure removes the temporary file. Being in the
// same folder, the two normally share a volume, so the move needs no copying.
int replaceFileAtomically(const std::string& path, const std::string& contents) {
    const std::string temporary = path + ".tmp";
    // CREATE_ALWAYS takes over a temporary file left by an interrupted run.
    HANDLE h = ::CreateFileW(win32::longPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    DWORD written = 0;
    const bool ok = contents.empty() ||
                    (::WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
                     written == contents.size());
    // The flush has to precede the rename, or a power loss could leave the new name on contents
    // that never reached the disk.
    const int code = ok ? (::FlushFileBuffers(h) ? 0 : lastError()) : lastError();
    ::CloseHandle(h);
    if (code != 0 || !ok) {
        ::DeleteFileW(win32::longPath(temporary).c_str());
        return code != 0 ? code : ENOSPC;
    }
    // Without the replace flag an existing target would make the move fail; write-through holds
    // the return until the move is on disk.
    if (!::MoveFileExW(win32::longPath(temporary).c_str(), win32::longPath(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = lastError();
        ::DeleteFileW(win32::longPath(temporary).c_str());
        return error;
    }
    return 0;
}

// A file that does not open gives ENOENT, whatever the cause, and leaves contents as they were.
bool readSmallFile(const std::string& path, std::string& contents, int& error) {
    std::ifstream in(std::filesystem::path(win32::widen(path)), std::ios::binary);
    if (!in) {
        error = ENOENT;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    contents = text.str();
    return true;
}

namespace {

// The volume that holds `path` ("\\?\Volume{...}\"), and the disks under it.
std::vector<std::uint32_t> disksUnder(const std::wstring& path) {
    wchar_t mount[MAX_PATH] = {};
    if (!::GetVolumePathNameW(path.c_str(), mount, MAX_PATH)) return {};
    std::wstring device = L"\\\\.\\";
    std::wstring root = mount;
    // "C:\" becomes "\\.\C:" without the closing backslash, which would name the root folder
    // instead of the volume.
    if (root.size() >= 2 && root[1] == L':') {
        device += root.substr(0, 2);
    } else {
        return {};
    }
    // No access rights are asked for; the extents query works without them, and so without
    // administrator rights.
    HANDLE h = ::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::vector<std::uint32_t> disks;
    std::uint8_t buffer[1024] = {};
    DWORD written = 0;
    if (::DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, sizeof buffer, &written,
                          nullptr)) {
        if (auto extents = parseVolumeDiskExtents(ByteSpan(buffer, written)))
            for (const auto& e : *extents) disks.push_back(e.diskNumber);
    }
    ::CloseHandle(h);
    return disks;
}

// "\\.\PhysicalDrive1" gives 1. When no digits follow or the number is too large, stoul throws and
// the answer is empty.
std::optional<std::uint32_t> physicalDriveOf(const std::string& path) {
    constexpr std::string_view kPrefix = "\\\\.\\PhysicalDrive";
    if (path.rfind(kPrefix, 0) != 0) return std::nullopt;
    try {
        return static_cast<std::uint32_t>(std::stoul(path.substr(kPrefix.size())));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// A disk source is compared by drive number with the disks under the target's volume, an image
// source by file identity.
bool onSourceStorage(const std::string& sourcePath, const std::string& target) {
    std::error_code ec;
    const auto targetPath = std::filesystem::absolute(std::filesystem::path(win32::widen(target)), ec);
    if (ec) return false;
    if (auto disk = physicalDriveOf(sourcePath)) {
        // A volume may span several disks; one match is enough.
        for (auto d : disksUnder(targetPath.wstring()))
            if (d == *disk) return true;
        return false;
    }
    // The target need not exist yet, so the search climbs to the nearest path that does. The
    // comparison then holds when that is the source file itself, even under another spelling.
    auto probe = targetPath;
    while (!std::filesystem::exists(probe, ec) && probe.has_relative_path()) probe = probe.parent_path();
    return std::filesystem::equivalent(probe, std::filesystem::path(win32::widen(sourcePath)), ec) && !ec;
}

}  // namespace salvage::platform
