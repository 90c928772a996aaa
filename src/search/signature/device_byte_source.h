#pragma once
// A carve candidate's bytes read from the device through the pass's window
// (the sectors already in memory where they lie in them, else read ahead
// into the window through the sweep loop, so a sector that cannot be read is
// recorded and reads as zeros), never past the end of the range. Made per
// candidate on the stack: it holds no buffer of its own.

#include <cstdint>

#include "common/bytes.h"
#include "formats/byte_source.h"
#include "search/signature/carve_window.h"

namespace salvage::search::signature {

class DeviceByteSource final : public formats::ByteSource {
public:
    // The candidate starts at sector `first`.
    DeviceByteSource(CarveWindow& window, std::uint64_t first) : window_(window), firstByte_(first * kSectorSize) {}

    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        return window_.read(firstByte_ + offset, out, size);
    }
    // The bytes from `offset` on as they lie in the window (fewer than
    // `size` where the window ends; empty at the end of the range), valid
    // until the next read through the window.
    std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t size) {
        return window_.view(firstByte_ + offset, size);
    }

private:
    CarveWindow& window_;
    std::uint64_t firstByte_;
};

}  // namespace salvage::search::signature
