#include "fs/volume.h"

#include <algorithm>
#include <limits>

#include "common/bytes.h"
#include "fs/driver.h"
#include "fs/free_cluster_walk.h"

namespace salvage::fs {

Volume::Volume(FileSystemKind kind, const VolumeReader& device, VolumeSetup setup)
    : kind_(kind), device_(device), setup_(std::move(setup)) {}

const Driver& Volume::driver() const { return *driverFor(kind_); }

bool Volume::read(std::uint64_t first, std::uint32_t count, void* buffer) const {
    const std::uint64_t limit = setup_.byteLimit;
    if (limit != 0 && (first > limit / kSectorSize || first * kSectorSize > limit)) return false;
    return device_.read(first, count, buffer);
}

std::optional<std::uint64_t> Volume::dataEndSector() const {
    std::optional<std::uint64_t> end;
    if (setup_.endSector != 0) end = setup_.endSector;
    if (const auto clusters = clusterAreaEnd(); clusters && (!end || *clusters < *end)) end = clusters;
    if (const auto& device = device_.device()) {
        // A trailing part sector still holds bytes a read gives back.
        const std::uint64_t deviceEnd = device->size() / kSectorSize + (device->size() % kSectorSize != 0 ? 1 : 0);
        if (!end || deviceEnd < *end) end = deviceEnd;
    }
    return end;
}

std::optional<std::uint64_t> Volume::cellAreaEnd(std::uint64_t fatSectors, std::uint64_t cellsPerFatSector) const {
    const auto base = clusterZeroSector();
    const std::uint64_t spc = clusterSectors();
    const std::uint64_t cells = fatSectors * cellsPerFatSector;
    if (!base || spc == 0 || cells == 0) return std::nullopt;
    // Sector numbers of a real volume stay far below 2^64; parameters that
    // overflow here say nothing.
    if (cells > (std::numeric_limits<std::uint64_t>::max() - *base) / spc) return std::nullopt;
    return *base + cells * spc;
}

std::optional<FileData> Volume::dataAroundLiveClusters(std::uint64_t firstCluster, std::uint64_t size) const {
    const std::uint64_t spc = clusterSectors();
    const auto base = clusterZeroSector();
    if (!setup_.allocation || !base || spc == 0 || size == 0) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (firstCluster > (kMax - *base) / spc) return std::nullopt;
    const std::uint64_t sectors = sectorsForBytes(size);
    const std::uint64_t clustersNeeded = sectors / spc + (sectors % spc != 0 ? 1 : 0);
    // Clusters that lie whole before the volume's end; past it the walk
    // passes nothing over, and a save cuts there as it does any read.
    const auto end = dataEndSector();
    const std::uint64_t clusterEnd = !end ? kMax : *end > *base ? (*end - *base) / spc : 0;
    const auto runs = walkFreeClusters(*setup_.allocation, firstCluster, clustersNeeded, clusterEnd);
    if (!runs) return std::nullopt;
    FileData data;
    std::uint64_t left = sectors;
    for (const ClusterRun& run : *runs) {
        if (left == 0) break;
        // Far past any real volume the sector numbers would wrap: the file
        // ends there.
        if (run.first > (kMax - *base) / spc || run.count > kMax / spc) break;
        const std::uint64_t count = std::min(left, run.count * spc);
        appendExtent(data.extents, {*base + run.first * spc, count, false});
        left -= count;
    }
    return data;
}

std::optional<Volume::ClusterLayout> Volume::clusterLayout() const {
    const std::uint32_t spc = clusterSectors();
    const auto base = clusterZeroSector();
    if (!base || spc == 0) return std::nullopt;
    return ClusterLayout{*base, spc, firstDataCluster()};
}

bool Volume::dataOverwritten(const FileData& data) const {
    const std::uint32_t spc = clusterSectors();
    const auto base = clusterZeroSector();
    if (!setup_.allocation || !base || spc == 0 || data.resident) return false;
    for (const DataExtent& extent : data.extents) {
        if (extent.sparse || extent.sectorCount == 0 || extent.firstSector < *base) continue;
        const std::uint64_t first = (extent.firstSector - *base) / spc;
        const std::uint64_t last = (extent.firstSector + extent.sectorCount - 1 - *base) / spc;
        if (setup_.allocation->anyInUse(first, last - first + 1).value_or(false)) return true;
    }
    return false;
}

void Volume::readSubfolderNames(const SubfolderRequest&, const SubfolderSink&) const {}

bool Volume::entryOverwritten(const results::FileEntry& entry) const {
    if (!entry.deleted || !setup_.allocation) return false;
    const auto data = fileData(entry);
    return data && dataOverwritten(*data);
}

std::unique_ptr<Volume> openVolume(FileSystemKind kind, const VolumeReader& device, const PartitionParams& params,
                                   VolumeSetup setup) {
    const Driver* driver = driverFor(kind);
    return driver ? driver->open(device, params, std::move(setup)) : nullptr;
}

std::shared_ptr<const Volume> openTargetVolume(const VolumeReader& device, const ScanTarget& target,
                                               std::shared_ptr<const AllocationMap> allocation) {
    const Driver* driver = driverFor(target.fileSystem);
    if (!driver) return nullptr;
    VolumeSetup setup;
    setup.byteLimit = target.byteLimit;
    if (target.selectionKind == DriveItemKind::Recognised && target.targetParams.Cluster0Start != 0)
        setup.recognisedOffset = target.firstSector;
    setup.chainsAreTheEntries = target.searchMode != SearchMode::Deep;
    driver->completeSetup(target, setup);
    // One sector of slack: a GPT partition's end is its last sector, not one
    // past it, and cutting a file short there would lose data; the cut is
    // meant for sizes and runs that reach far past the volume.
    setup.endSector = (target.partitionEnd > target.partitionStart ? target.partitionEnd : target.endSector) + 1;
    setup.allocation = allocation ? std::move(allocation) : openAllocationMap(device, target);
    return driver->open(device, target.targetParams, std::move(setup));
}

}  // namespace salvage::fs
