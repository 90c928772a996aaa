#pragma once
// An open, read-only source device: a disk, a volume or an image file, made
// once for the selection a search works on. Every read names this object,
// so a read meant for one disk can never reach another. Reads are
// positioned (no shared file offset) and may come from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/block_file.h"
#include "platform/device_registry.h"
#include "storage/unreadable_ranges.h"

namespace salvage::storage {

struct ReadResult {
    enum class Status {
        Full,    // every byte asked for
        Short,   // the device ended first; `bytes` says how many were read
        Failed,  // the system reported an error (`error` is its errno)
    };
    Status status = Status::Failed;
    std::size_t bytes = 0;  // bytes placed in the buffer; the rest is left as it was
    int error = 0;

    bool full() const { return status == Status::Full; }
    bool failed() const { return status == Status::Failed; }
    // Full or short: what the sector reader has always counted as a success.
    bool ok() const { return status != Status::Failed; }
};

class Device {
public:
    // Opens a device path ("\\.\PhysicalDrive2", "/dev/sdb1", an image
    // file) through the registry. nullptr with `error` set to one line when
    // the path names no known disk or cannot be opened.
    static std::shared_ptr<Device> open(const platform::DeviceRegistry& registry, const std::string& devicePath,
                                        Error* error = nullptr);
    // A device over an already open handle; `devicePath` is the name the
    // core knows it by. Its sector size is `sectorSize` when that is 512 or
    // 4096, else the system's for a disk or volume and, for an image file,
    // the one its partition table or boot sector shows
    // (storage/sector_size_detection.h). Device::open passes the registry's
    // sectorSize().
    static std::shared_ptr<Device> fromHandle(platform::DeviceHandle handle, std::string devicePath,
                                              std::uint32_t sectorSize = 0);

    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // `count` 512-byte units from unit `first` into `buffer` (at least
    // count × 512 bytes).
    ReadResult readSectors(std::uint64_t first, std::uint32_t count, void* buffer);
    // `length` bytes from byte `offset`.
    ReadResult readBytes(std::uint64_t offset, void* buffer, std::size_t length);
    // readSectors without adding a failure to unreadable(): for a caller
    // that reads a failed range again in smaller pieces and records only what
    // still fails (recordUnreadable).
    ReadResult tryReadSectors(std::uint64_t first, std::uint32_t count, void* buffer);
    void recordUnreadable(std::uint64_t firstSector, std::uint64_t count) { unreadable_.add(firstSector, count); }
    // Ranges known to hold no data before any read (the bad areas an
    // image's map lists): recorded as unreadable now, and from now on a read
    // that touches one fails with EIO as it did on the disk the image was
    // made from. Set once, before the device is shared between threads.
    void setKnownUnreadable(std::vector<UnreadableRange> ranges);

    // The name the core opened it by ("\\.\PhysicalDrive2").
    const std::string& devicePath() const { return devicePath_; }
    // The file behind it ("/dev/sdb", the image's path); empty in memory.
    virtual const std::string& filePath() const = 0;
    // The device's logical sector size, 512 or 4096: the disk's own, the one
    // an image file's structures show, or the one the user gave.
    std::uint32_t sectorSize() const { return sectorSize_; }
    // Size in bytes, as known when opened.
    std::uint64_t size() const { return size_; }

    // The first stretch of 512-byte units from unit `first` on that may
    // hold data: [start, end). A unit with any data in it counts. The rest
    // of an image file's holes read as zeros; a device that cannot tell
    // holds data throughout (start = first). `start` at or past the
    // device's end: nothing but a hole is left.
    struct DataUnits {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    virtual DataUnits dataFrom(std::uint64_t first) const { return {first, UINT64_MAX}; }

    // Where reads failed so far (units of 512 bytes), for the reports.
    const UnreadableRanges& unreadable() const { return unreadable_; }

protected:
    Device(std::string devicePath, std::uint32_t sectorSize, std::uint64_t size);

    // Reads up to `length` bytes at `offset`: the count read (fewer at the
    // end, 0 past it), or -1 with `error` set to an errno.
    virtual std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) = 0;

private:
    ReadResult read(std::uint64_t offset, void* buffer, std::size_t length, bool recordFailure);

    std::string devicePath_;
    std::uint32_t sectorSize_;
    std::uint64_t size_;
    UnreadableRanges unreadable_;
    std::vector<UnreadableRange> knownUnreadable_;  // sorted, disjoint
};

using DevicePtr = std::shared_ptr<Device>;

}  // namespace salvage::storage
