#pragma once
// The one loop that reads a range of a device from end to end for a sweep
// (the Deep Search sweeps, the advanced partition search, carving). It owns
// the block size, the progress, Stop and the rule for a failed read; an
// engine is a visitor of the sectors it hands over.
//
// Blocks end on multiples of the block size of the device, so each read
// covers whole pages of the page cache, and go into one buffer that the
// visitor reads in place. A block whose read fails is read again sector by
// sector (by the device's logical sector); a sector that still fails is
// recorded in the device's unreadable ranges and handed to the visitor as
// missing, so a bad sector loses what lies in it and nothing else. Before
// that the visitor may offer another device to read the block from once
// more (the same media, asked for again and opened anew). A short
// read (the end of the device) hands what it read and ends the sweep.
//
// The holes of a sparse image file (SEEK_DATA / SEEK_HOLE) are not read:
// they hold zeros, in which no engine finds anything, so a mostly empty
// image of terabytes is swept in the time its data takes. The sweep goes
// on at the next data as if the visitor had skipped there. A visitor asks
// for that (skipsHoles) when zeros are nothing to it: one that copies bytes
// or counts sectors as it goes is handed the holes like any other sector.

#include <cstdint>
#include <span>
#include <vector>

#include "common/scan_progress.h"
#include "storage/device.h"

namespace salvage::storage {

// Sectors [first, end) in 512-byte units.
struct SectorRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

class SweepVisitor {
public:
    virtual ~SweepVisitor() = default;
    // `bytes` are the sectors read from `first` on, whole (a multiple of
    // 512 bytes), in the sweep's buffer: the visitor may change them, and
    // they are gone after the call. A run ends at the end of a block or
    // before a missing sector. Returns the sector the sweep goes on at:
    // anything up to first + sectors for the next sector, a later one to
    // skip what lies before it (in this block or beyond).
    virtual std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) = 0;
    // `count` sectors from `first` that could not be read one by one either.
    virtual void missing(std::uint64_t /*first*/, std::uint64_t /*count*/) {}
    // The read of the block of `count` sectors from `first` failed. A device
    // returned (kept alive by the visitor) is read for the block once more,
    // whole, and the sweep goes on with it; nullptr: the block is read again
    // sector by sector on the same device. A stop requested here ends the
    // sweep before any sector of the block is read again.
    virtual Device* blockFailed(std::uint64_t /*first*/, std::uint64_t /*count*/) { return nullptr; }
    // Whether the sweep may step over the holes of an image file rather
    // than hand them over as zeros. Asked where a stretch of data ends.
    virtual bool skipsHoles() const { return false; }
    // The value the progress's currentSector shows when the sweep stands at
    // `sector`: the sector itself, unless the engine counts its own way (the
    // sectors of an MFT gone through).
    virtual std::uint64_t shown(std::uint64_t sector) const { return sector; }
};

struct SweepEnd {
    enum class Reason {
        Range,      // the range was swept to its end
        DeviceEnd,  // the device ended first
        Stopped,    // a stop was requested
    };
    Reason reason = Reason::Range;
    std::uint64_t sector = 0;  // where the sweep stood
};

// Sweeps `range` in blocks of `blockSectors` (at least 1). With `progress`,
// its currentSector follows the sweep block by block and its stop request is
// polled before each block (and before each sector of a block read again).
SweepEnd sweep(Device& device, SectorRange range, std::uint32_t blockSectors, SweepVisitor& visitor,
               ScanProgress* progress = nullptr);

// One structure read whole (a cluster, an MFT record, a block of a table)
// by the same rule: a read of it that fails is read again a logical sector
// at a time, and each sector that still fails is recorded in the device's
// unreadable ranges, zero in the buffer and named here, so that the reader
// loses what lay in it and keeps the rest. A read that ends at the end of
// the device counts as read (the rest of the buffer is left as it was).
struct StructureRead {
    std::vector<SectorRange> missing;  // in order, each a whole logical sector or more
    bool failed = false;               // no sector of it could be read

    bool whole() const { return missing.empty(); }
    bool holds(std::uint64_t sector) const;  // false for a missing sector
};
StructureRead readStructure(Device& device, std::uint64_t first, std::uint32_t count, void* buffer);

}  // namespace salvage::storage
