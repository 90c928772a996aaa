#pragma once
// Where the FAT reader gets its sectors: the scan's device, limited to the
// scan target's byteLimit. Tests supply sectors from memory through the same
// interface.

#include <cstdint>
#include <utility>

#include "fs/volume_reader.h"

namespace salvage::fs {

class FatSectorSource {
public:
    virtual ~FatSectorSource() = default;
    // Reads `count` 512-byte sectors from absolute sector `first` into `out`.
    // False when the read failed or lies beyond what may be read.
    virtual bool read(std::uint64_t first, std::uint32_t count, std::uint8_t* out) const = 0;
};

// Reads from the volume's device. A read that starts at or beyond
// `byteLimit` is not made and counts as failed.
class DeviceFatSectorSource : public FatSectorSource {
public:
    DeviceFatSectorSource(VolumeReader volume, std::uint64_t byteLimit)
        : volume_(std::move(volume)), byteLimit_(byteLimit) {}

    bool read(std::uint64_t first, std::uint32_t count, std::uint8_t* out) const override;

private:
    VolumeReader volume_;
    std::uint64_t byteLimit_;
};

}  // namespace salvage::fs
