#include "search/partitions/ntfs_mirror.h"

#include <array>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/run_list.h"

namespace salvage::search::partitions {

namespace {

// The first cluster of the record's unnamed non-resident data.
std::optional<std::uint64_t> firstDataCluster(std::span<std::uint8_t> record) {
    if (!fs::ntfs::hasFileSignature(ByteSpan(record.data(), record.size())) || !fs::ntfs::applyFixups(record))
        return std::nullopt;
    const ByteSpan bytes(record.data(), record.size());
    const auto data = fs::ntfs::findAttribute(bytes, fs::ntfs::kAttrData);
    if (!data || !data->nonResident) return std::nullopt;
    std::vector<fs::ntfs::FileRun> runs;
    if (!fs::ntfs::decodeRunList(bytes, data->offset, runs) || runs.empty() || runs.front().sparse ||
        runs.front().start == 0)
        return std::nullopt;
    return runs.front().start;
}

}  // namespace

bool isMftMirrorRecord(ByteSpan b) {
    if (!bytesEqual(b, 0, "FILE")) return false;
    // The standard information first, then the file name, resident.
    const auto first = read16(b, fs::ntfs::kAttrValueOffset);
    if (!first || read32(b, *first) != fs::ntfs::kAttrStandardInformation) return false;
    const auto length = read32(b, std::size_t{*first} + 4);
    if (!length || *length == 0 || *length > b.size()) return false;
    const std::size_t name = std::size_t{*first} + *length;
    if (read32(b, name) != fs::ntfs::kAttrFileName || read8(b, name + 8) != 0) return false;
    const auto value = read16(b, name + fs::ntfs::kAttrValueOffset);
    if (!value) return false;
    const std::size_t at = name + *value + fs::ntfs::kFnName;
    return at + 8 < b.size() && b[at] == '$' && b[at + 2] == 'M' && b[at + 4] == 'F' && b[at + 6] == 'T' &&
           b[at + 8] == 'M';
}

std::uint32_t mftRecordSectors(ByteSpan record) {
    return read32(record, 28) == fs::ntfs::kMaxRecordSize ? fs::ntfs::kMaxRecordSectors : fs::ntfs::kRecordSectors;
}

std::optional<MftClusters> mftClustersFromRecords(std::span<std::uint8_t> record0, std::span<std::uint8_t> record1) {
    const auto mft = firstDataCluster(record0);
    const auto mirror = firstDataCluster(record1);
    if (!mft || !mirror) return std::nullopt;
    return MftClusters{*mft, *mirror};
}

std::optional<NtfsFromMirror> locateNtfsFromMirror(const fs::VolumeReader& device, std::uint64_t recordSector,
                                                   std::uint32_t recordSectors) {
    if (recordSectors != fs::ntfs::kRecordSectors && recordSectors != fs::ntfs::kMaxRecordSectors) return std::nullopt;
    if (recordSector < recordSectors) return std::nullopt;
    const std::uint64_t here = recordSector - recordSectors;  // records 0 and 1 of the MFT, or of its mirror
    const std::size_t recordBytes = std::size_t{recordSectors} * kSectorSize;
    std::array<std::uint8_t, 2 * fs::ntfs::kMaxRecordSize> records{};
    if (!device.read(here, 2 * recordSectors, records.data())) return std::nullopt;
    const auto clusters = mftClustersFromRecords(std::span(records.data(), recordBytes),
                                                 std::span(records.data() + recordBytes, recordBytes));
    if (!clusters) return std::nullopt;
    std::array<std::uint8_t, kSectorSize> sector{};
    // Whether `hereCluster` at `here` and `otherCluster` (the other copy)
    // fit a cluster of `spc` sectors: the other copy's place holds record 0.
    auto fits = [&](std::uint64_t hereCluster, std::uint64_t otherCluster,
                    std::uint32_t spc) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
        if (hereCluster > here / spc) return std::nullopt;  // the volume would start before the disk
        const std::uint64_t volumeStart = here - hereCluster * spc;
        if (otherCluster > (UINT64_MAX - volumeStart) / spc) return std::nullopt;
        const std::uint64_t other = volumeStart + otherCluster * spc;
        if (other == here || !device.read(other, 1, sector.data())) return std::nullopt;
        if (!bytesEqual(sector, 0, "FILE") || le32(sector.data(), 44) != 0) return std::nullopt;
        return std::pair{volumeStart, other};
    };
    for (std::uint32_t spc = 1; spc <= 128; spc *= 2) {
        if (const auto asMft = fits(clusters->mft, clusters->mirror, spc))
            return NtfsFromMirror{asMft->first, spc, here, asMft->second};
        if (const auto asMirror = fits(clusters->mirror, clusters->mft, spc))
            return NtfsFromMirror{asMirror->first, spc, asMirror->second, here};
    }
    return std::nullopt;
}

}  // namespace salvage::search::partitions
