// BlockFile on Windows: CreateFileW, read-only with read and write sharing
// (a disk in use stays open to its other users), read with positioned
// ReadFile calls; a disk or volume ("\\.\PhysicalDrive1", "\\.\E:") is sized
// by IOCTL_DISK_GET_LENGTH_INFO and its sector by
// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, an image file by its size.
#include <windows.h>
#include <winioctl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/block_file.h"
#include "platform/disk_ioctl_results.h"
#include "platform/win32/win32_disk_queries.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// rfind with position 0 tests only the start of the string, so "\\.\E:" counts as a device and
// "C:\disk.img" as an image file.
bool isDevicePath(const std::string& path) { return path.rfind("\\\\.\\", 0) == 0; }

// Owns the handle from construction on and closes it in the destructor. Size, sector and mode are
// settled in open() and do not change afterwards.
class Win32BlockFile final : public BlockFile {
public:
    Win32BlockFile(HANDLE handle, std::string path, bool device, std::uint64_t size, std::uint32_t sector,
                   bool unbuffered)
        : handle_(handle), path_(std::move(path)), device_(device), size_(size), sector_(sector),
          unbuffered_(unbuffered) {}
    ~Win32BlockFile() override { ::CloseHandle(handle_); }

    // Loops until the request is filled, the end is reached or a call fails. On failure the bytes
    // read so far stay counted beside the error, so a caller can still use the part before the bad
    // spot.
    BlockRead readAt(std::uint64_t offset, void* buffer, std::size_t length) const override {
        BlockRead result;
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (result.bytes < length) {
            const std::uint64_t at = offset + result.bytes;
            // A device ends at the size found at open; one whose size stayed 0 reads nothing. For
            // an image file ReadFile itself tells the end.
            if (device_ && at >= size_) break;
            // ReadFile takes a 32-bit count, so a longer request goes in pieces of at most 1 GiB.
            // That piece is a multiple of 512 and 4096, which keeps an aligned unbuffered read
            // aligned in the next round.
            const std::size_t want = std::min<std::size_t>(length - result.bytes, 1u << 30);
            OVERLAPPED position{};
            // The offset travels as two halves: 0x123456000 gives Offset 0x23456000 and OffsetHigh
            // 1.
            position.Offset = static_cast<DWORD>(at);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            DWORD got = 0;
            if (!::ReadFile(handle_, bytes + result.bytes, static_cast<DWORD>(want), &got, &position)) {
                const DWORD code = ::GetLastError();
                // A positioned read at the end of a file fails with this code; it means a short
                // result, not an error.
                if (code == ERROR_HANDLE_EOF) break;
                result.error = win32::errnoFromWin32(code);
                return result;
            }
            // Without this stop a read that makes no progress would repeat for ever.
            if (got == 0) break;
            result.bytes += got;
        }
        return result;
    }

    std::uint64_t size() const override { return size_; }
    std::uint32_t logicalSectorSize() const override { return sector_; }
    std::size_t readAlignment() const override { return unbuffered_ ? sector_ : 1; }
    bool isBlockDevice() const override { return device_; }
    const std::string& path() const override { return path_; }

private:
    HANDLE handle_;
    std::string path_;
    bool device_;
    std::uint64_t size_;
    std::uint32_t sector_;
    bool unbuffered_;
};

HANDLE openForReading(const std::wstring& path, bool device, bool unbuffered) {
    const DWORD share = device ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (unbuffered ? FILE_FLAG_NO_BUFFERING : 0);
    return ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

Error openError(DWORD code) {
    const int errnoCode = win32::errnoFromWin32(code);
    return Error{ErrorKind::CannotOpen, kNoSector, std::strerror(errnoCode), errnoCode};
}

}  // namespace

std::shared_ptr<BlockFile> BlockFile::open(const std::string& path, Error* error, const BlockFileOptions& options) {
    const bool device = isDevicePath(path);
    const std::wstring wide = win32::longPath(path);
    bool unbuffered = options.unbuffered && device;
    HANDLE handle = openForReading(wide, device, unbuffered);
    // When the unbuffered open is refused, a buffered one is tried. The flag is cleared too, so
    // that readAlignment() answers 1 for the handle really held.
    if (handle == INVALID_HANDLE_VALUE && unbuffered) {
        unbuffered = false;
        handle = openForReading(wide, device, false);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        report(error, openError(::GetLastError()));
        return nullptr;
    }
    std::uint64_t size = 0;
    std::uint32_t sector = 512;
    if (device) {
        if (auto length = win32::queryLength(handle)) size = *length;
        if (auto geometry = win32::queryGeometry(handle)) {
            // Other sector sizes are ignored and 512 stays.
            if (geometry->bytesPerSector == 512 || geometry->bytesPerSector == 4096)
                sector = geometry->bytesPerSector;
            // The geometry's size is only the fallback for a length query that gave nothing.
            if (size == 0) size = geometry->diskSize;
        }
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        // No object owns the handle yet, so this way out has to close it by hand.
        if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ::CloseHandle(handle);
            report(error, Error{ErrorKind::CannotOpen, kNoSector, std::strerror(EISDIR), EISDIR});
            return nullptr;
        }
        // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32:
        // high 1 and low 0 give 4294967296.
        size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    }
    return std::make_shared<Win32BlockFile>(handle, path, device, size, sector, unbuffered);
}

}  // namespace salvage::platform
