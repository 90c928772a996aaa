#pragma once
// Runs the failing test device (tests/support/failing_device) for a test:
// mounts it over a temporary folder on construction and unmounts it when
// the object goes. Where FUSE cannot be used (no /dev/fuse, no access to it,
// the program not built), available() is false and skipReason() says why.

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace salvage::test {

struct FailingRange {
    std::uint64_t first = 0;  // in sectors of the device
    std::uint64_t count = 0;
    unsigned delayMs = 0;  // slow ranges only
};

class FailingMount {
public:
    FailingMount(const std::string& image, std::vector<FailingRange> bad, std::vector<FailingRange> slow = {},
                 std::uint32_t sectorSize = 512);
    ~FailingMount();
    FailingMount(const FailingMount&) = delete;
    FailingMount& operator=(const FailingMount&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& skipReason() const { return skipReason_; }
    // The served file ("<mount>/disk.img").
    std::string device() const { return mount_.file("m/disk.img"); }

private:
    TempDir mount_;
    int pid_ = -1;
    std::string skipReason_;
};

}  // namespace salvage::test
