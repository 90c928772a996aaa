#pragma once
// Writes rescued data into the image, leaving holes where the data is
// zeros. The image is made at the source's size before any write, so every
// area that was never written (zeros that were read, sectors that could not
// be) reads back as zeros: the engine writes each area at most once, when it
// becomes rescued, so a hole never stands in front of old data.

#include <cstddef>
#include <cstdint>

#include "imaging/rescue_io.h"

namespace salvage::imaging {

class SparseImageWriter {
public:
    // Zeros are looked for in aligned pieces of `granule` bytes (a power of
    // two, the file system's block size or smaller).
    explicit SparseImageWriter(ImageSink& sink, std::size_t granule = 4096) : sink_(sink), granule_(granule) {}

    // Writes `length` bytes at `pos`, skipping the pieces that hold only
    // zeros. 0 or the errno of the failed write.
    int write(std::uint64_t pos, const std::uint8_t* data, std::size_t length);

    std::uint64_t bytesWritten() const { return written_; }

private:
    ImageSink& sink_;
    std::size_t granule_;
    std::uint64_t written_ = 0;
};

// Whether `length` bytes at `data` are all zero.
bool allZero(const std::uint8_t* data, std::size_t length);

}  // namespace salvage::imaging
