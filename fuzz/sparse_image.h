#pragma once
// The input of the whole-volume fuzz targets: a disk or volume given as the
// sectors that hold something, every other sector reading as zeros. The
// fixture volumes are tens of MiB, almost all of it zeros or file contents;
// their seeds carry only the boot region, the FATs, the directories and the
// MFT records, so the fuzzer spends its mutations on structures.
//
// Layout (little-endian):
//   0  u32  sectors of the device (1 .. kMaxSectors; 0 and larger values are clamped)
//   4  u8   selector: the file system the target reads the volume as
//   5  u8   flags, for the target to use
//   6  u16  reserved
//   8  chunks: u32 first sector, u16 sector count, count × 512 bytes.
//      A chunk the input ends inside keeps its bytes, the rest of its
//      sectors zero. Later chunks cover earlier ones where they overlap.
//
// fuzz/make_seeds.py writes this layout from the fixture images.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "storage/device.h"

namespace salvage::fuzz {

inline constexpr std::uint64_t kMaxSectors = std::uint64_t{1} << 17;  // 64 MiB
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kChunkHeaderSize = 6;

inline std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// A read-only device over the sectors of the input. Its file path is its own
// device path, so the sector reader keeps it as the shared device of a scan.
class SparseDevice final : public storage::Device {
public:
    struct Chunk {
        std::uint64_t first = 0;
        std::vector<std::uint8_t> bytes;  // whole sectors
    };

    SparseDevice(std::string path, std::uint64_t sectors, std::vector<Chunk> chunks)
        : Device(path, kSectorSize, sectors * kSectorSize), path_(std::move(path)), chunks_(std::move(chunks)) {}

    const std::string& filePath() const override { return path_; }

protected:
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& /*error*/) override {
        if (offset >= size()) return 0;
        const std::uint64_t end = std::min<std::uint64_t>(size(), offset + length);
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, static_cast<std::size_t>(end - offset));
        for (const Chunk& c : chunks_) {
            const std::uint64_t from = c.first * kSectorSize;
            const std::uint64_t to = from + c.bytes.size();
            const std::uint64_t a = std::max(from, offset);
            const std::uint64_t b = std::min(to, end);
            if (a < b) std::memcpy(out + (a - offset), c.bytes.data() + (a - from), static_cast<std::size_t>(b - a));
        }
        return static_cast<std::int64_t>(end - offset);
    }

private:
    std::string path_;
    std::vector<Chunk> chunks_;
};

struct SparseImage {
    std::shared_ptr<SparseDevice> device;
    std::uint64_t sectors = 0;
    std::uint8_t selector = 0;
    std::uint8_t flags = 0;
};

// Null when the input is shorter than the header.
inline std::unique_ptr<SparseImage> parseSparseImage(const std::uint8_t* data, std::size_t size,
                                                     const std::string& path = "fuzz-image") {
    if (size < kHeaderSize) return nullptr;
    auto image = std::make_unique<SparseImage>();
    image->sectors = std::clamp<std::uint64_t>(readLe32(data), 1, kMaxSectors);
    image->selector = data[4];
    image->flags = data[5];
    std::vector<SparseDevice::Chunk> chunks;
    std::size_t at = kHeaderSize;
    while (at + kChunkHeaderSize <= size) {
        SparseDevice::Chunk c;
        c.first = readLe32(data + at);
        const std::size_t count = std::size_t{data[at + 4]} | (std::size_t{data[at + 5]} << 8);
        at += kChunkHeaderSize;
        const std::size_t bytes = std::min(count * kSectorSize, size - at);
        c.bytes.assign(data + at, data + at + bytes);
        c.bytes.resize((bytes + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
        at += bytes;
        if (c.first < image->sectors && !c.bytes.empty()) chunks.push_back(std::move(c));
    }
    image->device = std::make_shared<SparseDevice>(path, image->sectors, std::move(chunks));
    return image;
}

}  // namespace salvage::fuzz
