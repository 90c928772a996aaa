/*
 * Cuts a buffer at the image's granule boundaries, tests each piece for zeros and sends every
 * unbroken stretch of non-zero pieces to the sink as one write. Zero pieces are passed over, which
 * is right only where the image already reads as zeros.
 */
#include "imaging/sparse_image_writer.h"

#include <algorithm>
#include <cstring>

namespace salvage::imaging {

bool allZero(const std::uint8_t* data, std::size_t length) {
    std::size_t i = 0;
    // Eight bytes at a time, or-ed together so the loop has no branch per word.
    for (; i + 64 <= length; i += 64) {
        std::uint64_t acc = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i + k, 8);
            acc |= word;
        }
        if (acc != 0) return false;
    }
    for (; i < length; ++i)
        if (data[i] != 0) return false;
    return true;
}

int SparseImageWriter::write(std::uint64_t pos, const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    std::size_t runStart = 0;
    bool inRun = false;
    while (done < length) {
        // Up to the next granule boundary of the image.
        const std::uint64_t at = pos + done;
        // With pos = 1000 and a granule of 4096 the first piece is at most 3096 bytes, and the
        // next starts on the boundary.
        const std::size_t piece =
            std::min<std::size_t>(length - done, granule_ - static_cast<std::size_t>(at % granule_));
        const bool zero = allZero(data + done, piece);
        if (!zero && !inRun) {
            runStart = done;
            inRun = true;
        } else if (zero && inRun) {
            if (const int e = sink_.writeAt(pos + runStart, data + runStart, done - runStart)) return e;
            written_ += done - runStart;
            inRun = false;
        }
        done += piece;
    }
    // A stretch that reaches the buffer's end has met no zero piece to close it.
    if (inRun) {
        if (const int e = sink_.writeAt(pos + runStart, data + runStart, length - runStart)) return e;
        written_ += length - runStart;
    }
    return 0;
}

}  // namespace salvage::imaging
