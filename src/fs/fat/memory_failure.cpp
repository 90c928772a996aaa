#include "fs/fat/memory_failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace salvage::fs {
namespace {
std::atomic<MemoryFailureNotice> installedNotice{nullptr};
}

void setMemoryFailureNotice(MemoryFailureNotice notice) { installedNotice = notice; }

void endOnMemoryFailure(std::string_view message) {
    if (auto notice = installedNotice.load()) {
        notice(message);
    } else {
        std::fprintf(stderr, "Message: %.*s\n", static_cast<int>(message.size()), message.data());
    }
    std::exit(EXIT_FAILURE);
}

}  // namespace salvage::fs
