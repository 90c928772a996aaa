#pragma once
// A carve candidate's bytes read from the device: from the sectors already
// in memory where they lie in them, else from the device through the sweep
// loop (so a sector that cannot be read is recorded and reads as zeros),
// never past the end of the range.

#include <cstdint>
#include <vector>

#include "formats/byte_source.h"
#include "fs/volume_reader.h"

namespace salvage::search::signature {

class DeviceByteSource final : public formats::ByteSource {
public:
    // The candidate starts at sector `first`; reads end at sector `end`.
    // `chunk` holds `chunkSectors` sectors from `chunkFirst`.
    DeviceByteSource(const fs::VolumeReader& device, std::uint64_t first, std::uint64_t end, const std::uint8_t* chunk,
                     std::uint64_t chunkFirst, std::uint64_t chunkSectors);

    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override;

    // Sectors read so far that could not be read and were given as zeros.
    std::uint64_t missedSectors() const { return missed_; }

private:
    const fs::VolumeReader& device_;
    std::uint64_t firstByte_;
    std::uint64_t endByte_;
    const std::uint8_t* chunk_;
    std::uint64_t chunkFirstByte_;
    std::uint64_t chunkEndByte_;
    std::vector<std::uint8_t> scratch_;
    std::uint64_t missed_ = 0;
};

}  // namespace salvage::search::signature
