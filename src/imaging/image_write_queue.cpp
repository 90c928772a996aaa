/*
 * A one-slot handover between the calling thread and the writer thread, with one mutex and one
 * condition variable for both directions. submit fills the slot and wakes writeLoop; writeLoop
 * empties it and wakes whoever waits in submit or drain. A non-null data_ marks the slot as taken,
 * so it is cleared last, once error_ holds the result.
 */
#include "imaging/image_write_queue.h"

namespace salvage::imaging {

ImageWriteQueue::ImageWriteQueue(ImageSink& sink)
    : sink_(sink), writer_(sink), thread_([this](std::stop_token stop) { writeLoop(stop); }) {}

ImageWriteQueue::~ImageWriteQueue() {
    thread_.request_stop();
    changed_.notify_all();
}

void ImageWriteQueue::writeLoop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A block handed over before the stop is still written.
        changed_.wait(lock, stop, [this] { return data_ != nullptr; });
        if (data_ == nullptr) return;
        const std::uint8_t* data = data_;
        const std::uint64_t pos = pos_;
        const std::size_t length = length_;
        const bool failedBefore = error_ != 0;
        // Unlocked for the slow write; submit and drain still wait, because data_ stays set until
        // the lock is taken again.
        lock.unlock();
        const int e = failedBefore ? 0 : writer_.write(pos, data, length);
        // Written back while the next blocks are read, not all at the sync of
        // the next map save.
        if (e == 0 && !failedBefore) sink_.startWriteback(pos, length);
        lock.lock();
        if (e != 0 && error_ == 0) error_ = e;
        data_ = nullptr;
        changed_.notify_all();
    }
}

int ImageWriteQueue::waitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return data_ == nullptr; });
    return error_;
}

int ImageWriteQueue::submit(std::uint64_t pos, const std::uint8_t* data, std::size_t length) {
    std::unique_lock lock(mutex_);
    if (const int e = waitIdle(lock)) return e;
    data_ = data;
    pos_ = pos;
    length_ = length;
    changed_.notify_all();
    return 0;
}

int ImageWriteQueue::drain() {
    std::unique_lock lock(mutex_);
    return waitIdle(lock);
}

}  // namespace salvage::imaging
