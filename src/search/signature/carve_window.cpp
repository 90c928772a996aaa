/*
 * Serves bytes of the device by their absolute position and avoids reading again what is already
 * in memory. A request is answered from the run the caller lent, then from the saved tail of a
 * run, and last from the window's own buffer, which slides forward and is filled from the device.
 * Sectors that cannot be read become zeros and are remembered in an ordered list of ranges, with a
 * count of new ones for the caller to collect. Nothing at or past the end sector is served.
 */
#include "search/signature/carve_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/bytes.h"

namespace salvage::search::signature {

namespace {

// The window grows in reads of this many sectors (ending on multiples of
// it), so a rule that asks for a few bytes ahead costs one large read.
constexpr std::uint64_t kReadSectors = 512;

// Sectors of a failed read, read again by the sweep loop's rule and copied
// into place; a sector that still fails stays zeros.
class SectorCopy final : public storage::SweepVisitor {
public:
    SectorCopy(std::uint8_t* out, std::uint64_t first) : out_(out), first_(first) {}

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        std::memcpy(out_ + (first - first_) * kSectorSize, bytes.data(), bytes.size());
        return first + bytes.size() / kSectorSize;
    }
    // The failed read may have left anything in the buffer, so the zeros are written explicitly.
    void missing(std::uint64_t first, std::uint64_t count) override {
        std::memset(out_ + (first - first_) * kSectorSize, 0, static_cast<std::size_t>(count * kSectorSize));
        ranges.push_back({first, first + count});
    }

    std::vector<storage::SectorRange> ranges;

private:
    std::uint8_t* out_;
    std::uint64_t first_;
};

}  // namespace

// The capacity is raised to at least one full read. There are two buffers so that takeRun() can
// give one away while the window fills the other.
CarveWindow::CarveWindow(std::uint64_t endSector, std::uint32_t capacitySectors)
    : endSector_(endSector),
      capacity_(std::max<std::uint32_t>(capacitySectors, kReadSectors)),
      buffer_(new std::uint8_t[std::size_t{capacity_} * kSectorSize]),
      spare_(new std::uint8_t[std::size_t{capacity_} * kSectorSize]) {}

// Copies the end of the current run, at most kTailSectors, so that it outlives the run's memory:
// were the limit 8, an end of 100 would keep sectors 92 to 99. With nothing to keep, the old tail
// is dropped all the same.
void CarveWindow::keepTail(std::uint64_t first, std::uint64_t end) {
    first = std::max({first, runFirst_, end > kTailSectors ? end - kTailSectors : 0});
    end = std::min(end, runEnd_);
    tailFirst_ = tailEnd_ = 0;
    if (!run_ || first >= end) return;
    if (!tail_) tail_.reset(new std::uint8_t[std::size_t{kTailSectors} * kSectorSize]);
    std::memcpy(tail_.get(), run_ + (first - runFirst_) * kSectorSize, static_cast<std::size_t>((end - first) * kSectorSize));
    tailFirst_ = first;
    tailEnd_ = end;
}

// Keeps the pointer without copying, so the data must stay in place until another run is set. Null
// data makes the run empty.
void CarveWindow::setRun(const std::uint8_t* data, std::uint64_t first, std::uint64_t sectors) {
    run_ = data;
    runFirst_ = first;
    runEnd_ = data ? first + sectors : first;
}

// May return less than asked, since a piece stops where the run, the tail or the buffer stops;
// read() joins such pieces. An empty result means the range's end or nothing loaded. A later call
// may move the buffer and so invalidate the span.
std::span<const std::uint8_t> CarveWindow::view(std::uint64_t at, std::size_t size) {
    const std::uint64_t rangeEnd = endSector_ * kSectorSize;
    if (at >= rangeEnd) return {};
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, rangeEnd - at));
    if (size == 0) return {};
    const std::uint64_t runFirstByte = runFirst_ * kSectorSize;
    const std::uint64_t runEndByte = runEnd_ * kSectorSize;
    if (at >= runFirstByte && at < runEndByte) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, runEndByte - at));
        return {run_ + (at - runFirstByte), n};
    }
    const std::uint64_t tailFirstByte = tailFirst_ * kSectorSize;
    const std::uint64_t tailEndByte = tailEnd_ * kSectorSize;
    if (at >= tailFirstByte && at < tailEndByte) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, tailEndByte - at));
        return {tail_.get() + (at - tailFirstByte), n};
    }
    // Not past the run when it lies ahead: those bytes are the run's.
    std::uint64_t stop = at + size;
    std::uint64_t cap = endSector_;
    if (at < runFirstByte) {
        stop = std::min(stop, runFirstByte);
        cap = runFirst_;
    }
    // The same for a tail lying ahead; an empty tail is at 0 and has no effect.
    if (at < tailFirstByte) {
        stop = std::min(stop, tailFirstByte);
        cap = std::min(cap, tailFirst_);
    }
    // Loads whole sectors and then trims to the bytes asked for: a request from 2.5 to 3.5 sectors
    // loads sectors 2 and 3.
    const std::uint64_t sector = at / kSectorSize;
    const std::uint64_t held = load(sector, (stop + kSectorSize - 1) / kSectorSize, cap);
    const std::uint64_t heldByte = std::min(held * kSectorSize, stop);
    if (heldByte <= at) return {};
    // Worked out after load(), which may have changed first_.
    return {buffer_.get() + (at - first_ * kSectorSize), static_cast<std::size_t>(heldByte - at)};
}

std::size_t CarveWindow::read(std::uint64_t at, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const auto part = view(at + done, size - done);
        if (part.empty()) break;
        std::memcpy(out + done, part.data(), part.size());
        done += part.size();
    }
    return done;
}

// Makes the buffer hold sectors from `first` on and returns the sector its data reaches, which may
// be short of `end`. The buffer is one stretch without gaps, from first_ to end_.
std::uint64_t CarveWindow::load(std::uint64_t first, std::uint64_t end, std::uint64_t cap) {
    cap = std::min(cap, endSector_);
    end = std::min(end, cap);
    if (end <= first) return first;
    if (first < first_ || first > end_) first_ = end_ = first;  // elsewhere: start again there
    // Slides only when the request would not fit: with a capacity of 1024 and sectors 0 to 1023
    // held, asking for 1000 to 1100 keeps the last 24 and makes 1000 the first.
    if (end - first_ > capacity_ && first > first_) {
        // Keep what lies from `first` on; drop what lies before it.
        const std::uint64_t kept = end_ - first;
        std::memmove(buffer_.get(), buffer_.get() + (first - first_) * kSectorSize,
                     static_cast<std::size_t>(kept * kSectorSize));
        first_ = first;
    }
    end = std::min(end, first_ + capacity_);
    if (end <= end_) return end_;
    if (!device_) return end_;
    // Read on to the next multiple of the read size (within the capacity and
    // the range): what lies after a file is searched from the window later.
    std::uint64_t target = (end + kReadSectors - 1) / kReadSectors * kReadSectors;
    // The last multiple of the read size that fits. With first_ 100 and capacity 1024, a request
    // up to 700 reads to 1024; one up to 1100 lies beyond that multiple and may use the full
    // capacity, to 1124. `cap` keeps the read out of a run or tail ahead.
    const std::uint64_t full = (first_ + capacity_) / kReadSectors * kReadSectors;
    target = std::min({target, full > end ? full : first_ + capacity_, cap});
    const auto count = static_cast<std::uint32_t>(target - end_);
    std::uint8_t* into = buffer_.get() + (end_ - first_) * kSectorSize;
    const storage::ReadResult r = device_->tryReadSectors(end_, count, into);
    if (r.ok()) {
        const std::uint64_t got = r.bytes / kSectorSize;
        sectorsRead_ += got;
        end_ += got;
        return end_;
    }
    // A failed read: again by the sweep loop's rule, sector by sector.
    SectorCopy copy(into, end_);
    const storage::SweepEnd swept = storage::sweep(*device_, {end_, target}, count, copy);
    sectorsRead_ += count;
    for (const storage::SectorRange& m : copy.ranges) {
        // Counted before adding, since afterwards the whole range would be found as known.
        const std::uint64_t before = missingIn(m.first, m.end);
        addMissing(m.first, m.end - m.first);
        newMissing_ += (m.end - m.first) - before;
    }
    // The sweep may end early; the window then reaches only that far, but not back behind what it
    // held.
    end_ = std::max(end_, std::min(swept.sector, target));
    return end_;
}

// Relies on the ranges being ordered and apart. With [10,20) and [30,40), asking for 15 to 35
// gives 5 + 5 = 10.
std::uint64_t CarveWindow::missingIn(std::uint64_t first, std::uint64_t end) const {
    std::uint64_t count = 0;
    auto it = std::lower_bound(missing_.begin(), missing_.end(), first,
                               [](const storage::SectorRange& m, std::uint64_t at) { return m.end <= at; });
    for (; it != missing_.end() && it->first < end; ++it)
        count += std::min(end, it->end) - std::max(first, it->first);
    return count;
}

// For sectors found unreadable outside the window. Returns how many were not known before, and
// leaves newMissing_ alone so they are not counted twice.
std::uint64_t CarveWindow::noteMissing(std::uint64_t first, std::uint64_t count) {
    const std::uint64_t before = missingIn(first, first + count);
    addMissing(first, count);
    return count - before;
}

std::uint64_t CarveWindow::takeNewMissing() { return std::exchange(newMissing_, 0); }

// Merges ranges that overlap or just touch, which keeps the list ordered and apart: adding [20,30)
// to [10,20) and [30,40) leaves [10,40).
void CarveWindow::addMissing(std::uint64_t first, std::uint64_t count) {
    storage::SectorRange add{first, first + count};
    auto it = std::lower_bound(missing_.begin(), missing_.end(), add.first,
                               [](const storage::SectorRange& m, std::uint64_t at) { return m.end < at; });
    auto last = it;
    while (last != missing_.end() && last->first <= add.end) {
        add.first = std::min(add.first, last->first);
        add.end = std::max(add.end, last->end);
        ++last;
    }
    it = missing_.erase(it, last);
    missing_.insert(it, add);
}

// Sectors filled with zeros after a failed read do not count as held.
bool CarveWindow::holdsFrom(std::uint64_t sector) const {
    return sector >= first_ && sector < end_ && missingIn(sector, end_) == 0;
}

// The run's memory stays as it is until the next call, which swaps it back in for the window to
// fill. Its data begins at the window's old first sector, not at `sector`.
CarveWindow::Run CarveWindow::takeRun(std::uint64_t sector) {
    // The window's buffer becomes the run; the window goes on after it in
    // the other buffer.
    std::swap(buffer_, spare_);
    const Run run{spare_.get(), first_, sector, end_};
    // Empties the window without losing its place, so the next load continues right after the run.
    first_ = end_;
    return run;
}

}  // namespace salvage::search::signature
