#include "storage/sweep.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/bytes.h"

namespace salvage::storage {

namespace {

// 512-byte units per logical sector of `device`.
std::uint32_t unitOf(const Device& device) { return std::max<std::uint32_t>(device.sectorSize() / kSectorSize, 1); }

class Sweep {
public:
    Sweep(Device& device, SectorRange range, std::uint32_t blockSectors, SweepVisitor& visitor, ScanProgress* progress)
        : device_(&device),
          range_(range),
          blockSectors_(std::max<std::uint32_t>(blockSectors, 1)),
          unit_(unitOf(device)),
          visitor_(visitor),
          progress_(progress),
          buffer_(std::size_t{blockSectors_} * kSectorSize) {}

    SweepEnd run() {
        pos_ = range_.first;
        while (pos_ < range_.end) {
            if (stopping()) return end(SweepEnd::Reason::Stopped);
            if (!skipToData()) continue;
            const std::uint64_t first = pos_;
            const std::uint64_t next = std::min(range_.end, (first / blockSectors_ + 1) * blockSectors_);
            const auto count = static_cast<std::uint32_t>(next - first);
            block_ = first;
            ReadResult got = device_->tryReadSectors(first, count, buffer_.data());
            if (got.failed())
                if (Device* other = visitor_.blockFailed(first, count)) {
                    device_ = other;
                    unit_ = unitOf(*other);
                    got = device_->tryReadSectors(first, count, buffer_.data());
                }
            if (got.failed()) {
                if (const auto reason = readAgainBySector(first, next)) return end(*reason);
            } else {
                const std::uint64_t held = std::min<std::uint64_t>(count, got.bytes / kSectorSize);
                hand(first, first + held);
                if (held < count) return end(SweepEnd::Reason::DeviceEnd);
            }
            pos_ = std::max(pos_, next);
            if (progress_) progress_->currentSector.store(visitor_.shown(pos_), std::memory_order_relaxed);
        }
        return end(SweepEnd::Reason::Range);
    }

private:
    bool stopping() const { return progress_ && progress_->stopping(); }

    // Moves the sweep past a hole it stands in, asking the device once per
    // stretch of data. False when it moved (the loop looks again).
    bool skipToData() {
        if (pos_ < dataEnd_ || !visitor_.skipsHoles()) return true;
        const Device::DataUnits data = device_->dataFrom(pos_);
        if (data.start > pos_) {
            pos_ = std::min(data.start, range_.end);
            if (progress_) progress_->currentSector.store(visitor_.shown(pos_), std::memory_order_relaxed);
            return false;
        }
        // At least to the end of this block, so that a device that answers
        // oddly is not asked more than once a block.
        dataEnd_ = std::max(data.end, (pos_ / blockSectors_ + 1) * blockSectors_);
        return true;
    }

    SweepEnd end(SweepEnd::Reason reason) {
        if (progress_)
            progress_->currentSector.store(visitor_.shown(std::min(pos_, range_.end)), std::memory_order_relaxed);
        return SweepEnd{reason, pos_};
    }

    // Hands the visitor sectors [from, to) of the current block, from where
    // the sweep stands.
    void hand(std::uint64_t from, std::uint64_t to) {
        from = std::max(from, pos_);
        if (to <= from) return;
        const std::span<std::uint8_t> bytes(buffer_.data() + (from - block_) * kSectorSize,
                                            static_cast<std::size_t>((to - from) * kSectorSize));
        pos_ = std::max(to, visitor_.sectors(from, bytes));
    }

    // The failed block [first, next) read again a logical sector at a time,
    // each into its place in the buffer; the runs that read are handed over
    // as they end. A reason when the sweep ends in it.
    std::optional<SweepEnd::Reason> readAgainBySector(std::uint64_t first, std::uint64_t next) {
        std::uint64_t runStart = first;
        for (std::uint64_t s = first; s < next;) {
            // A logical sector of a 4096-byte device is one read.
            const std::uint64_t to = std::min(next, (s / unit_ + 1) * unit_);
            if (s < pos_) {  // the visitor skipped it
                s = std::min(to, pos_);
                runStart = s;
                continue;
            }
            if (stopping()) {
                hand(runStart, s);
                return SweepEnd::Reason::Stopped;
            }
            const auto count = static_cast<std::uint32_t>(to - s);
            const ReadResult got = device_->readSectors(s, count, buffer_.data() + (s - block_) * kSectorSize);
            if (got.failed()) {
                hand(runStart, s);
                if (to > pos_) {
                    visitor_.missing(s, to - s);
                    pos_ = to;
                }
                runStart = s = to;
                continue;
            }
            if (got.bytes < std::size_t{count} * kSectorSize) {
                hand(runStart, s + got.bytes / kSectorSize);
                return SweepEnd::Reason::DeviceEnd;
            }
            s = to;
        }
        hand(runStart, next);
        return std::nullopt;
    }

    Device* device_;  // the device read, until the visitor offers another
    const SectorRange range_;
    const std::uint32_t blockSectors_;
    std::uint32_t unit_;  // 512-byte units per logical sector
    SweepVisitor& visitor_;
    ScanProgress* const progress_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t block_ = 0;  // first sector of the block in the buffer
    std::uint64_t pos_ = 0;    // the next sector the sweep wants
    std::uint64_t dataEnd_ = 0;  // where the stretch of data the sweep is in ends
};

}  // namespace

bool StructureRead::holds(std::uint64_t sector) const {
    if (failed) return false;
    for (const SectorRange& m : missing)
        if (sector >= m.first && sector < m.end) return false;
    return true;
}

StructureRead readStructure(Device& device, std::uint64_t first, std::uint32_t count, void* buffer) {
    StructureRead out;
    if (count == 0 || !device.tryReadSectors(first, count, buffer).failed()) return out;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t unit = unitOf(device);
    const std::uint64_t end = first + count;
    bool anyRead = false;
    for (std::uint64_t s = first; s < end;) {
        const std::uint64_t to = std::min(end, (s / unit + 1) * unit);
        const auto n = static_cast<std::uint32_t>(to - s);
        std::uint8_t* at = bytes + (s - first) * kSectorSize;
        const ReadResult got = device.tryReadSectors(s, n, at);
        if (got.failed()) {
            // The whole logical sector is unreadable, also where it reaches
            // past the structure.
            device.recordUnreadable(s / unit * unit, unit);
            std::memset(at, 0, std::size_t{n} * kSectorSize);
            if (!out.missing.empty() && out.missing.back().end == s)
                out.missing.back().end = to;
            else
                out.missing.push_back({s, to});
        } else {
            anyRead = true;
            if (!got.full()) break;  // the end of the device
        }
        s = to;
    }
    out.failed = !anyRead;
    return out;
}

SweepEnd sweep(Device& device, SectorRange range, std::uint32_t blockSectors, SweepVisitor& visitor,
               ScanProgress* progress) {
    return Sweep(device, range, blockSectors, visitor, progress).run();
}

}  // namespace salvage::storage
