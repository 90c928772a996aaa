#pragma once
// What the imaging engine reads from and writes to. The source is a device
// opened read-only (unbuffered where the device allows it, so the page cache
// cannot answer for a failing disk); the image is a file the engine fills.
// Tests put memory or a failing device behind them.

#include <cstddef>
#include <cstdint>

namespace salvage::imaging {

struct SourceRead {
    std::size_t bytes = 0;  // bytes read from the position on, whole and in order
    int error = 0;          // the errno that stopped the read before its end; 0 when it ended normally
    bool failed() const { return error != 0; }
};

class RescueSource {
public:
    virtual ~RescueSource() = default;
    // Reads `length` bytes at `pos` into `buffer` (aligned for unbuffered
    // reads; pos and length are multiples of sectorSize()). A read that
    // fails part way gives the bytes before the failure and its errno.
    virtual SourceRead read(std::uint64_t pos, void* buffer, std::size_t length) = 0;
    virtual std::uint64_t size() const = 0;
    // The device's logical sector: the smallest unit that can fail on its own.
    virtual std::uint32_t sectorSize() const = 0;
};

class ImageSink {
public:
    virtual ~ImageSink() = default;
    // Each returns 0 or the errno of the failure.
    virtual int writeAt(std::uint64_t pos, const void* data, std::size_t length) = 0;
    // Makes the file `size` bytes long without writing (a hole where nothing was written).
    virtual int setSize(std::uint64_t size) = 0;
    // Puts what was written on the disk: the map may then say it was copied.
    virtual int sync() = 0;
    // Starts putting [pos, pos + length) on the disk without waiting (a hint).
    virtual void startWriteback(std::uint64_t pos, std::size_t length) { (void)pos, (void)length; }
};

}  // namespace salvage::imaging
