#pragma once
// A source device opened read-only for imaging: with O_DIRECT where the
// device takes it, so that every read reaches the device and a failing
// sector cannot be answered from the page cache (nor fill it with a
// disk's worth of pages). Where O_DIRECT is refused (tmpfs, some file
// systems, at open or at the first read) the file is read buffered.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"
#include "platform/device_file.h"

namespace salvage::platform {

class UnbufferedSource {
public:
    // nullptr with `error` set when `path` cannot be opened for reading.
    static std::unique_ptr<UnbufferedSource> open(const std::string& path, Error* error = nullptr);

    struct Read {
        std::size_t bytes = 0;  // read from the offset on
        int error = 0;          // errno of the failure that ended the read early; 0 otherwise
    };
    // Up to `length` bytes at `offset`, as far as the device gives them:
    // a failure after part of the range keeps that part. Unbuffered, the
    // buffer, offset and length must be multiples of the logical sector.
    Read read(std::uint64_t offset, void* buffer, std::size_t length);

    std::uint64_t size() const { return file_->size(); }
    std::uint32_t logicalSectorSize() const { return file_->logicalSectorSize(); }
    bool direct() const { return direct_; }
    const DeviceFile& file() const { return *file_; }

private:
    UnbufferedSource(DeviceHandle file, bool direct) : file_(std::move(file)), direct_(direct) {}
    // Reopens the file without O_DIRECT; false when that fails too.
    bool reopenBuffered();

    DeviceHandle file_;
    bool direct_;
    bool anyRead_ = false;
};

}  // namespace salvage::platform
