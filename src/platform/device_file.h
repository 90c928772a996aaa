#pragma once
// A device or image file opened read-only. The only place that reads bytes
// from a source device; nothing in the program opens a source for writing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"

namespace salvage::platform {

class DeviceFile {
public:
    // Opens `path` read-only. On failure returns nullptr and sets `error` to
    // the system's description ("No such file or directory"). A block device
    // the system refuses for lack of permission goes to the privileged opener
    // when one is installed (platform/privileged_open.h).
    static std::shared_ptr<DeviceFile> open(const std::string& path, Error* error = nullptr);
    // Takes over `fd`, a descriptor open for reading only, as the file at
    // `path`. A descriptor open for writing, or of a folder, is closed and
    // refused (nullptr, `error` set).
    static std::shared_ptr<DeviceFile> fromDescriptor(int fd, const std::string& path, Error* error = nullptr);

    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Positioned read of up to `length` bytes at byte `offset`. Returns the
    // number of bytes read (less at the end of the device, 0 past it) or -1
    // when the system reports a failure (errno then says which).
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length) const;

    // Size in bytes: BLKGETSIZE64 for a block device, the file size otherwise.
    std::uint64_t size() const;
    // The smallest unit the device can address: BLKSSZGET for a block device
    // (512 or 4096), 512 for an image file.
    std::uint32_t logicalSectorSize() const;

    bool isBlockDevice() const { return blockDevice_; }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    DeviceFile(int fd, std::string path, bool blockDevice);
    int fd_;
    std::string path_;
    bool blockDevice_;
};

using DeviceHandle = std::shared_ptr<DeviceFile>;

}  // namespace salvage::platform
