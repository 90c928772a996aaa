#pragma once
// The device a file-system reader works on, so that readers take one
// argument for their I/O. It holds the device the selection opened: every
// read goes to that device and no other.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "storage/device.h"
#include "storage/sweep.h"

namespace salvage::fs {

class VolumeReader {
public:
    VolumeReader() = default;
    // A reader over no device (one that could not be opened) fails every read.
    explicit VolumeReader(storage::DevicePtr device) : device_(std::move(device)) {}

    // Reads `count` 512-byte sectors at absolute sector `first` into
    // `buffer`. True when the read succeeded, also when it ended early at the
    // end of the device (the rest of the buffer is left as it was).
    bool read(std::uint64_t first, std::uint32_t count, void* buffer) const {
        return device_ && device_->readSectors(first, count, buffer).ok();
    }

    // The same read with its full result: sweeps that reuse one buffer take
    // the byte count of a read that ended at the end of the device and clear
    // only the rest.
    storage::ReadResult readCounted(std::uint64_t first, std::uint32_t count, void* buffer) const {
        if (!device_) return storage::ReadResult{storage::ReadResult::Status::Failed, 0, ENODEV};
        return device_->readSectors(first, count, buffer);
    }

    // One structure of `count` sectors (a cluster, a record) read by the
    // sweep's rule: when the read fails, the sectors that still fail alone
    // are recorded as unreadable, zero in `buffer` and named in the result.
    storage::StructureRead readStructure(std::uint64_t first, std::uint32_t count, void* buffer) const {
        if (!device_) return storage::StructureRead{{{first, first + count}}, true};
        return storage::readStructure(*device_, first, count, buffer);
    }

    const storage::DevicePtr& device() const { return device_; }

private:
    storage::DevicePtr device_;
};

}  // namespace salvage::fs
