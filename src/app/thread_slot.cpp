#include "app/thread_slot.h"

#include "app/unexpected_error.h"

namespace salvage::app {

bool ThreadSlot::start(std::function<void()> work) {
    if (!claim()) return false;
    // The previous worker has cleared the slot, so it is at its end: joining
    // it costs nothing and keeps one thread object per slot.
    if (thread_.joinable()) thread_.join();
    try {
        thread_ = std::thread([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // An unexpected failure ends the operation where it stands.
                logUnexpectedError("a background operation", std::current_exception());
            }
            release();
        });
    } catch (const std::exception&) {
        // No thread could be started (std::system_error, std::bad_alloc):
        // the caller is told nothing started.
        release();
        return false;
    }
    return true;
}

void ThreadSlot::wait() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace salvage::app
