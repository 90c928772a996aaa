#pragma once
// Jobs that run again and again beside a long worker (the analysis and
// arrangement of what a sweep found so far), each on a thread of its own at
// its own interval, so at most one run of each is busy at a time. Stopping
// waits for the runs in progress; the jobs themselves return early once the
// sweep they serve has ended.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace salvage::search {

class PeriodicJobs {
public:
    PeriodicJobs() = default;
    PeriodicJobs(const PeriodicJobs&) = delete;
    PeriodicJobs& operator=(const PeriodicJobs&) = delete;
    ~PeriodicJobs() { stop(); }

    // Runs `job` every `interval` from now until stop().
    void add(std::chrono::milliseconds interval, std::function<void()> job);
    // Ends every job's loop after its current run.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace salvage::search
