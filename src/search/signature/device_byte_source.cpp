#include "search/signature/device_byte_source.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace salvage::search::signature {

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
        scratch_.resize(static_cast<std::size_t>(count) * kSectorSize);
        const storage::ReadResult r = device_.readCounted(sector, count, scratch_.data());
        if (!r.ok()) break;
        const std::uint64_t got = sector * kSectorSize + r.bytes;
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
