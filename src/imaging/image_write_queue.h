#pragma once
// Writes the image on a thread of its own, so that the next read of the
// source goes on while the last block is looked at for zeros and written:
// a failing disk is read without pauses for the destination. One block is
// in flight at a time; the engine reads into two buffers in turn, and
// submit() waits until the block before is written, so the buffer it hands
// back is free. A failed write is kept and returned by the next submit or
// drain; nothing after it is written.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "imaging/rescue_io.h"
#include "imaging/sparse_image_writer.h"

namespace salvage::imaging {

class ImageWriteQueue {
public:
    explicit ImageWriteQueue(ImageSink& sink);
    ~ImageWriteQueue();
    ImageWriteQueue(const ImageWriteQueue&) = delete;
    ImageWriteQueue& operator=(const ImageWriteQueue&) = delete;

    // Hands over `length` bytes at `data` to be written at `pos`, after the
    // block before is written. `data` must stay untouched until the next
    // submit or drain returns. 0, or the errno of a write that failed before.
    int submit(std::uint64_t pos, const std::uint8_t* data, std::size_t length);
    // Waits until every block handed over is written; 0 or the first errno.
    int drain();

private:
    void writeLoop(std::stop_token stop);
    // Waits with the lock held until nothing is in flight.
    int waitIdle(std::unique_lock<std::mutex>& lock);

    ImageSink& sink_;
    SparseImageWriter writer_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    const std::uint8_t* data_ = nullptr;  // the block in flight; nullptr when none
    std::uint64_t pos_ = 0;
    std::size_t length_ = 0;
    int error_ = 0;
    std::jthread thread_;
};

}  // namespace salvage::imaging
