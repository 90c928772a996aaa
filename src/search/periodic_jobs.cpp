#include "search/periodic_jobs.h"

namespace salvage::search {

void PeriodicJobs::add(std::chrono::milliseconds interval, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    threads_.emplace_back([this, interval, job = std::move(job)] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, interval, [this] { return stopping_; })) {
            lock.unlock();
            job();
            lock.lock();
        }
    });
}

void PeriodicJobs::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

}  // namespace salvage::search
