#include "search/signature/device_byte_source.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "storage/sweep.h"

namespace salvage::search::signature {

namespace {

// Sectors of the sweep copied into place; a missing one stays zeros.
class SectorCopy final : public storage::SweepVisitor {
public:
    SectorCopy(std::uint8_t* out, std::uint64_t first) : out_(out), first_(first) {}

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        std::memcpy(out_ + (first - first_) * kSectorSize, bytes.data(), bytes.size());
        return first + bytes.size() / kSectorSize;
    }
    void missing(std::uint64_t first, std::uint64_t count) override {
        std::memset(out_ + (first - first_) * kSectorSize, 0, static_cast<std::size_t>(count * kSectorSize));
        missed += count;
    }

    std::uint64_t missed = 0;

private:
    std::uint8_t* out_;
    std::uint64_t first_;
};

// Blocks of the smallest power of two that holds `count` sectors: the
// sectors asked for take at most two reads.
std::uint32_t blockFor(std::uint32_t count) {
    std::uint32_t block = 1;
    while (block < count && block < (1u << 30)) block <<= 1;
    return block;
}

}  // namespace

DeviceByteSource::DeviceByteSource(const fs::VolumeReader& device, std::uint64_t first, std::uint64_t end,
                                   const std::uint8_t* chunk, std::uint64_t chunkFirst, std::uint64_t chunkSectors)
    : device_(device),
      firstByte_(first * kSectorSize),
      endByte_(end * kSectorSize),
      chunk_(chunk),
      chunkFirstByte_(chunkFirst * kSectorSize),
      chunkEndByte_((chunkFirst + chunkSectors) * kSectorSize) {}

std::size_t DeviceByteSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    if (offset >= endByte_ - firstByte_) return 0;
    std::uint64_t at = firstByte_ + offset;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, endByte_ - at));
    std::size_t done = 0;
    while (done < size) {
        if (at >= chunkFirstByte_ && at < chunkEndByte_) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, chunkEndByte_ - at));
            std::memcpy(out + done, chunk_ + (at - chunkFirstByte_), n);
            done += n;
            at += n;
            continue;
        }
        // Whole sectors around the bytes wanted, up to the chunk (when it
        // lies ahead) or the end of the request.
        const std::uint64_t sector = at / kSectorSize;
        std::uint64_t stop = at + (size - done);
        if (at < chunkFirstByte_) stop = std::min(stop, chunkFirstByte_);
        const std::uint64_t lastSector = (stop + kSectorSize - 1) / kSectorSize;
        const auto count = static_cast<std::uint32_t>(lastSector - sector);
        if (!device_.device()) break;
        scratch_.resize(static_cast<std::size_t>(count) * kSectorSize);
        SectorCopy copy(scratch_.data(), sector);
        const storage::SweepEnd swept = storage::sweep(*device_.device(), {sector, lastSector}, blockFor(count), copy);
        missed_ += copy.missed;
        const std::uint64_t got = std::min(swept.sector, lastSector) * kSectorSize;
        if (got <= at) break;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(stop, got) - at);
        std::memcpy(out + done, scratch_.data() + (at - sector * kSectorSize), n);
        done += n;
        at += n;
        if (got < stop) break;  // the device ended early
    }
    return done;
}

}  // namespace salvage::search::signature
