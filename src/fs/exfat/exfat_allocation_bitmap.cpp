#include "fs/exfat/exfat_allocation_bitmap.h"

#include <algorithm>

#include "common/bytes.h"
#include "fs/exfat/exfat_entry.h"

namespace salvage::fs::exfat {

namespace {

constexpr std::uint8_t kLiveBitmapType = 0x81;
// A bitmap covers at most 2^32 clusters (512 MiB); beyond this the map is not
// read at all rather than held in memory.
constexpr std::uint64_t kMaxBitmapBytes = 64ull << 20;
// Entries of the root directory looked through for the bitmap entry, which
// the formatters put first.
constexpr std::uint32_t kRootSectorsSearched = 64;

}  // namespace

std::optional<bool> bitmapBit(const std::vector<std::uint8_t>& bits, std::uint64_t cluster) {
    if (cluster < 2) return std::nullopt;
    const std::uint64_t bit = cluster - 2;
    if (bit / 8 >= bits.size()) return std::nullopt;
    return ((bits[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1) != 0;
}

ExfatAllocationBitmap::ExfatAllocationBitmap(const VolumeReader& volume, ExfatGeometry geometry)
    : volume_(volume), geometry_(geometry) {}

bool ExfatAllocationBitmap::load() const {
    if (!geometry_.rootKnown()) return false;
    const std::uint32_t sectors = std::min(geometry_.SPC, kRootSectorsSearched);
    std::vector<std::uint8_t> root(std::size_t{sectors} * kSectorSize);
    if (!volume_.read(geometry_.clusterSector(geometry_.RootStart), sectors, root.data())) return false;
    for (std::size_t at = 0; at + kEntrySize <= root.size(); at += kEntrySize) {
        const Entry entry = decodeEntry(ByteSpan(root.data() + at, kEntrySize));
        if (entry.kind == EntryKind::End || entry.kind == EntryKind::Unknown) return false;
        if (entry.kind != EntryKind::Bitmap || entry.type != kLiveBitmapType) continue;
        if (entry.firstCluster < 2 || entry.dataLength == 0 || entry.dataLength > kMaxBitmapBytes) return false;
        // The formatters lay the bitmap out contiguously at the heap's start.
        const auto bitmapSectors = static_cast<std::uint32_t>(((entry.dataLength) + kSectorSize - 1) / kSectorSize);
        std::vector<std::uint8_t> bytes(std::size_t{bitmapSectors} * kSectorSize);
        if (!volume_.read(geometry_.clusterSector(entry.firstCluster), bitmapSectors, bytes.data())) return false;
        bytes.resize(static_cast<std::size_t>(entry.dataLength));
        bits_ = std::move(bytes);
        return true;
    }
    return false;
}

std::optional<bool> ExfatAllocationBitmap::anyInUse(std::uint64_t first, std::uint64_t count) const {
    std::call_once(loaded_, [this] { load(); });
    if (bits_.empty() || count == 0) return std::nullopt;
    for (std::uint64_t c = first; c - first < count; ++c) {
        const auto bit = bitmapBit(bits_, c);
        if (!bit) return std::nullopt;
        if (*bit) return true;
    }
    return false;
}

}  // namespace salvage::fs::exfat
