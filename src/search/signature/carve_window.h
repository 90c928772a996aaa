#pragma once
// The bytes of a carving pass beyond the block the sweep hands over: the
// sweep's block itself, and one window of sectors read ahead of it (or
// around it) for the file-end rules, the writer and the checks, so that a
// carved file's bytes are read from the device once: the rule that finds its
// end reads them into the window, the writer writes them from there, and
// what the window holds after the file is searched from the window, not
// read again.
//
// The window is read through the sweep loop (a sector that cannot be read
// is recorded and reads as zeros) in large reads into one buffer that is
// kept from candidate to candidate: no allocation and no zero-fill per
// candidate. It holds at most its capacity; a file longer than that is read
// again where the window moved on.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/device.h"
#include "storage/sweep.h"

namespace salvage::search::signature {

class CarveWindow {
public:
    // `capacitySectors` bounds the window; `endSector` is where the range
    // ends (nothing past it is read).
    CarveWindow(std::uint64_t endSector, std::uint32_t capacitySectors);

    void setDevice(storage::Device* device) { device_ = device; }

    // The run of sectors being searched (the sweep's block, or the window's
    // run taken by takeRun): read in place, never read again. nullptr: none.
    void setRun(const std::uint8_t* data, std::uint64_t first, std::uint64_t sectors);

    // Keeps a copy of the run's sectors [first, end) (at most
    // kTailSectors, the last ones) for reads back from the runs after it.
    static constexpr std::uint32_t kTailSectors = 160;
    void keepTail(std::uint64_t first, std::uint64_t end);

    // Up to `size` bytes from byte `at` of the device (not past the range):
    // a view into the run or the window, valid until the next call of this
    // window. Empty at the end of the range or of the device.
    std::span<const std::uint8_t> view(std::uint64_t at, std::size_t size);
    // Copies up to `size` bytes from byte `at`; returns how many.
    std::size_t read(std::uint64_t at, std::uint8_t* out, std::size_t size);

    // Sectors of [first, end) that could not be read (zeros in the window).
    std::uint64_t missingIn(std::uint64_t first, std::uint64_t end) const;
    // Records `count` sectors from `first` as unreadable (the sweep met
    // them); returns how many of them were not recorded before.
    std::uint64_t noteMissing(std::uint64_t first, std::uint64_t count);
    // Unreadable sectors met by the window's reads since the last call.
    std::uint64_t takeNewMissing();

    // Whether the window holds `sector` and the sectors after it, all read.
    bool holdsFrom(std::uint64_t sector) const;
    // Sectors [first, end) to search, in a buffer that holds the sectors
    // from baseFirst on (those before `first` are there for reads back).
    struct Run {
        const std::uint8_t* base = nullptr;
        std::uint64_t baseFirst = 0;
        std::uint64_t first = 0;
        std::uint64_t end = 0;
    };
    // Hands the window's sectors from `sector` on (holdsFrom) over as the
    // run to search next; the window starts empty again after them. The run
    // stays valid until the next takeRun.
    Run takeRun(std::uint64_t sector);

    // Device reads the window made (for the tests' count of reads).
    std::uint64_t sectorsRead() const { return sectorsRead_; }

private:
    // Makes the window hold sectors [first, end) as far as it can; returns
    // the end it holds from `first` on.
    std::uint64_t load(std::uint64_t first, std::uint64_t end, std::uint64_t cap);
    void addMissing(std::uint64_t first, std::uint64_t count);

    storage::Device* device_ = nullptr;
    std::uint64_t endSector_;
    std::uint32_t capacity_;
    const std::uint8_t* run_ = nullptr;
    std::uint64_t runFirst_ = 0;
    std::uint64_t runEnd_ = 0;
    std::unique_ptr<std::uint8_t[]> tail_;  // keepTail: sectors [tailFirst_, tailEnd_)
    std::uint64_t tailFirst_ = 0;
    std::uint64_t tailEnd_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;  // the window: sectors [first_, end_)
    std::unique_ptr<std::uint8_t[]> spare_;   // the run taken last
    std::uint64_t first_ = 0;
    std::uint64_t end_ = 0;
    // Unreadable sectors met, [first, end) ordered and apart.
    std::vector<storage::SectorRange> missing_;
    std::uint64_t newMissing_ = 0;
    std::uint64_t sectorsRead_ = 0;
};

}  // namespace salvage::search::signature
