#include "fs/ntfs/ntfs_volume_bitmap.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/run_list.h"

namespace salvage::fs::ntfs {

namespace {

constexpr std::uint64_t kBitmapRecord = 6;
// One bit a cluster: 64 MiB covers 2 TiB of 4 KiB clusters. A larger bitmap
// is not held in memory; the map then cannot tell.
constexpr std::uint64_t kMaxBitmapBytes = 64ull << 20;
// Attribute fields: resident value length at 16; non-resident data size at 48.
constexpr std::size_t kResidentLength = 16, kNonResidentSize = 48;

}  // namespace

std::vector<std::uint8_t> volumeBitmapFromRecord(
    std::span<const std::uint8_t> record, std::uint64_t maxBytes,
    const std::function<bool(std::uint64_t cluster, std::uint64_t count, std::uint8_t* out)>& readClusters,
    std::uint32_t clusterBytes) {
    if (record.size() < kRecordSize || !hasFileSignature(ByteSpan(record.data(), kRecordSize))) return {};
    const ByteSpan bytes(record.data(), kRecordSize);
    std::optional<AttributeView> data;
    forEachAttribute(bytes, [&](const AttributeView& a) {
        if (a.type == kAttrData && a.nameLength == 0) {
            data = a;
            return false;
        }
        return true;
    });
    if (!data) return {};
    if (!data->nonResident) {
        if (data->offset + kAttrValueOffset + 2 > kRecordSize) return {};
        const std::uint32_t length = le32(bytes.data(), data->offset + kResidentLength);
        const std::uint16_t offset = le16(bytes.data(), data->offset + kAttrValueOffset);
        if (length == 0 || data->offset + offset + std::uint64_t{length} > kRecordSize) return {};
        const std::uint8_t* from = bytes.data() + data->offset + offset;
        return std::vector<std::uint8_t>(from, from + length);
    }
    if (clusterBytes == 0 || data->offset + kNonResidentSize + 8 > kRecordSize) return {};
    const std::uint64_t size = le64(bytes.data(), data->offset + kNonResidentSize);
    if (size == 0 || size > maxBytes) return {};
    std::vector<FileRun> runs;
    if (!decodeRunList(bytes, data->offset, runs)) return {};
    const std::uint64_t clustersNeeded = (size + clusterBytes - 1) / clusterBytes;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(clustersNeeded * clusterBytes), 0);
    std::uint64_t at = 0;  // clusters filled
    for (const FileRun& run : runs) {
        if (at >= clustersNeeded) break;
        const std::uint64_t count = std::min(run.length, clustersNeeded - at);
        if (!run.sparse && !readClusters(run.start, count, out.data() + at * clusterBytes)) return {};
        at += count;
    }
    if (at < clustersNeeded) return {};
    out.resize(static_cast<std::size_t>(size));
    return out;
}

NtfsVolumeBitmap::NtfsVolumeBitmap(const VolumeReader& volume, const NtfsGeometry& geometry)
    : volume_(volume), geometry_(geometry) {}

bool NtfsVolumeBitmap::load() const {
    if (geometry_.mftStart == 0 || geometry_.SPC == 0) return false;
    const std::uint64_t recordSectors = geometry_.mftSize != 0 ? geometry_.mftSize : kRecordSectors;
    std::array<std::uint8_t, kRecordSize> record{};
    if (!volume_.read(geometry_.mftStart + kBitmapRecord * recordSectors, kRecordSectors, record.data()) ||
        !applyFixups(record))
        return false;
    const std::uint32_t spc = geometry_.SPC;
    const std::uint64_t volumeStart = geometry_.Cluster0Start;
    bits_ = volumeBitmapFromRecord(
        record, kMaxBitmapBytes,
        [this, spc, volumeStart](std::uint64_t cluster, std::uint64_t count, std::uint8_t* out) {
            const std::uint64_t sectors = count * spc;
            for (std::uint64_t done = 0; done < sectors;) {
                const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors - done, 8192));
                if (!volume_.read(volumeStart + cluster * spc + done, chunk, out + done * kSectorSize)) return false;
                done += chunk;
            }
            return true;
        },
        spc * kSectorSize);
    return !bits_.empty();
}

std::optional<bool> NtfsVolumeBitmap::anyInUse(std::uint64_t first, std::uint64_t count) const {
    std::call_once(loaded_, [this] { load(); });
    if (bits_.empty() || count == 0) return std::nullopt;
    for (std::uint64_t c = first; c - first < count; ++c) {
        if (c / 8 >= bits_.size()) return std::nullopt;
        if ((bits_[static_cast<std::size_t>(c / 8)] >> (c % 8)) & 1) return true;
    }
    return false;
}

}  // namespace salvage::fs::ntfs
