#pragma once
// A slot that holds one running worker of an operation. Claiming is one
// atomic test-and-set, so two starts of the same operation cannot both
// succeed; the worker clears the slot as its last step.

#include <atomic>
#include <functional>
#include <thread>

namespace salvage::app {

class ThreadSlot {
public:
    ThreadSlot() = default;
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;
    ~ThreadSlot() { wait(); }

    // Claims the slot without starting anything; false when it is taken.
    bool claim() { return !busy_.test_and_set(std::memory_order_acq_rel); }
    void release() {
        busy_.clear(std::memory_order_release);
        busy_.notify_all();
    }
    bool running() const { return busy_.test(std::memory_order_acquire); }
    // Blocks until the slot is free, from any thread (the worker's end
    // releases it); unlike wait() it does not join.
    void waitUntilFree() const {
        while (busy_.test(std::memory_order_acquire)) busy_.wait(true, std::memory_order_acquire);
    }

    // startWorker: claims the slot and runs `work` on a new thread, inside a
    // catch-all guard. False (and nothing started) when the slot is taken.
    bool start(std::function<void()> work);

    // Waits for the last started worker to end.
    void wait();

private:
    std::atomic_flag busy_;
    std::thread thread_;
};

}  // namespace salvage::app
