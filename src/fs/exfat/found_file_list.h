#pragma once
// The names of the files an exFAT scan has just found, for the screen to
// show while the scan runs. The list never grows past 51 names: it is
// emptied whenever it holds more than 50 before the next name goes in.
// The scan adds, the screen's timer reads; every operation takes the lock.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace salvage::fs::exfat {

class FoundFileList {
public:
    static constexpr std::size_t kMaxRows = 50;

    void add(std::string name) {
        std::lock_guard lock(mutex_);
        if (names_.size() > kMaxRows) names_.clear();
        names_.push_back(std::move(name));
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        names_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace salvage::fs::exfat
