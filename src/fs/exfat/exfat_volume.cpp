#include "fs/exfat/exfat_volume.h"

#include <array>

#include "common/bytes.h"
#include "fs/exfat/exfat_folder_list.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/volume_fat_source.h"

namespace salvage::fs::exfat {
namespace {

// Rounds up without adding to size first, so a huge size cannot overflow: 4097 bytes in 4096-byte
// clusters give 2. clusterBytes must not be zero.
std::uint64_t clustersFor(std::uint64_t size, std::uint64_t clusterBytes) {
    return size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
}

// The sectors saving reads first of every exFAT or NTFS entry.
constexpr std::uint32_t kProbeSectors = 2;

}  // namespace

ExfatVolume::ExfatVolume(const VolumeReader& device, const ExfatGeometry& geometry, VolumeSetup setup)
    : Volume(FileSystemKind::Exfat, device, std::move(setup)), geometry_(geometry) {}

std::optional<FileData> ExfatVolume::fileData(const results::FileEntry& entry) const {
    const std::uint64_t size = entry.size;
    const std::uint64_t dataSector = entry.sector;
    FileData contiguous = contiguousData(dataSector, size);
    const ExfatGeometry& p = geometry_;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * kSectorSize;
    const std::uint64_t volumeStart = setup().volumeStart;
    const std::uint64_t heap = volumeStart + p.Cluster0Start;  // sector of cluster 2
    // A NoFatChain file was written contiguously: it has no chain to lose.
    if (entry.noFatChain || clusterBytes == 0 || size <= clusterBytes || dataSector < heap || heap < 2ull * p.SPC ||
        (dataSector - heap) % p.SPC != 0)
        return contiguous;
    const std::uint64_t first = (dataSector - heap) / p.SPC + 2;
    if (first > 0xFFFFFFF6u) return contiguous;
    const VolumeSectorSource source(*this);
    FatCellReader cells(source, FatCellWidth::Bits32, p.SPF, volumeStart + p.fatSector());
    auto chain = readCompleteChain(cells, static_cast<std::uint32_t>(first), clustersFor(size, clusterBytes));
    if (!entry.deleted) return chain ? chainData(*chain, heap - 2ull * p.SPC, p.SPC) : contiguous;
    const auto& allocation = setup().allocation;
    if (!allocation) return contiguous;
    if (chain) {
        // Deleting clears the file's bits in the allocation bitmap and often
        // leaves its chain. The chain is the file's own only while no live
        // file holds any of its clusters.
        bool free = true;
        for (const std::uint32_t cluster : *chain) {
            const auto inUse = allocation->anyInUse(cluster, 1);
            if (!inUse || *inUse) {
                free = false;
                break;
            }
        }
        if (free) return chainData(*chain, heap - 2ull * p.SPC, p.SPC);
    }
    // The chain is gone (some drivers free it) or not the file's: the file
    // went on in the clusters after those a live file owns.
    if (auto around = dataAroundLiveClusters(first, size)) return around;
    return contiguous;
}

EntryCompletion ExfatVolume::completeEntry(results::FileEntry& entry) const {
    // Data that begins past the volume's (or the source's) end is not an
    // unreadable record: the save says where the file's data went.
    if (const auto end = dataEndSector(); end && entry.sector >= *end) return EntryCompletion::Complete;
    std::array<std::uint8_t, kProbeSectors * kSectorSize> probe{};
    return read(entry.sector, kProbeSectors, probe.data()) ? EntryCompletion::Complete : EntryCompletion::Unreadable;
}

void ExfatVolume::listFolder(const FolderRequest& request, std::vector<results::FileRow>& rows) const {
    listExfatFolder(request.records, rows, request.hooks);
}

std::optional<std::uint64_t> ExfatVolume::clusterZeroSector() const {
    const ExfatGeometry& p = geometry_;
    const std::uint64_t heap = setup().volumeStart + p.Cluster0Start;  // sector of cluster 2
    if (heap < 2ull * p.SPC) return std::nullopt;
    return heap - 2ull * p.SPC;
}

std::optional<std::uint64_t> ExfatVolume::clusterAreaEnd() const { return cellAreaEnd(geometry_.SPF, 128); }

}  // namespace salvage::fs::exfat
