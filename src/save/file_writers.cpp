#include "save/file_writers.h"

#include <array>

#include "common/file_system_kind.h"
#include "fs/exfat/exfat_reader.h"
#include "fs/ntfs/ntfs_record.h"
#include "save/fat_file_chain.h"
#include "save/ntfs_file_data.h"
#include "save/save_messages.h"

namespace salvage::save {

SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target,
                         std::shared_ptr<const fs::AllocationMap> allocation) {
    SaveVolume volume{SourceVolume{&reader, target.devicePath, target.byteLimit},
                      target.targetParams,
                      target.fileSystem,
                      0,
                      0,
                      nullptr};
    if (target.selectionKind == "Recognised" && target.targetParams.Cluster0Start != 0) {
        volume.recognisedOffset = target.firstSector;
    }
    if (target.fileSystem == "exFAT")
        volume.volumeStart = fs::exfat::ExfatGeometry::from(target).volumeByteOffset / 512;
    volume.allocation =
        allocation ? std::move(allocation) : fs::openAllocationMap(fs::VolumeReader{reader, target.devicePath}, target);
    return volume;
}

namespace {

std::uint64_t clustersFor(std::uint64_t size, std::uint64_t clusterBytes) {
    return size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
}

// The sector where cluster 0 would lie, in the numbering of the volume's own
// allocation records, and whether the volume has one.
std::optional<std::uint64_t> clusterZeroSector(const SaveVolume& volume) {
    const fs::PartitionParams& p = volume.params;
    if (isFatName(volume.fileSystem)) return p.Cluster0Start;
    if (volume.fileSystem == "exFAT") {
        const std::uint64_t heap = volume.volumeStart + p.Cluster0Start;  // sector of cluster 2
        if (heap < 2ull * p.SPC) return std::nullopt;
        return heap - 2ull * p.SPC;
    }
    if (volume.fileSystem == "NTFS") {
        if (p.Cluster0Start < volume.recognisedOffset) return std::nullopt;
        return p.Cluster0Start - volume.recognisedOffset;
    }
    return std::nullopt;
}

// Writes one file from where its data lies, and counts it apart when it was
// deleted and its data is another's now.
WriteOutcome writeFileData(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                           const WriteRequest& request, const FileData& data, std::string* writtenPath, bool deleted) {
    const WriteOutcome outcome = writeRecoveredFile(session, prompts, volume.source, request, data, writtenPath);
    if (deleted && outcome == WriteOutcome::Written && dataOverwritten(volume, data)) session.filesOverwritten += 1;
    return outcome;
}

}  // namespace

FileData fatFileData(const SaveVolume& volume, std::uint64_t size, std::uint32_t firstCluster) {
    const fs::PartitionParams& p = volume.params;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * 512;
    if (size == 0 || clusterBytes == 0) return {};
    const bool fat32 = volume.fileSystem != "FAT16";
    const std::uint64_t clustersNeeded = clustersFor(size, clusterBytes);
    auto chain = readCompleteChain(volume.source, p.firstFAT, p.SPF, fat32, firstCluster, clustersNeeded);
    if (!chain && p.secondFAT != 0) {
        chain = readCompleteChain(volume.source, p.secondFAT, p.SPF, fat32, firstCluster, clustersNeeded);
    }
    return chain ? chainData(*chain, p.Cluster0Start, p.SPC)
                 : contiguousData(p.Cluster0Start + std::uint64_t{p.SPC} * firstCluster, size);
}

FileData exfatFileData(const SaveVolume& volume, std::uint64_t size, std::uint64_t dataSector, EntryState entry) {
    FileData contiguous = contiguousData(dataSector, size);
    const fs::PartitionParams& p = volume.params;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * 512;
    const std::uint64_t heap = volume.volumeStart + p.Cluster0Start;  // sector of cluster 2
    if (entry.noFatChain || clusterBytes == 0 || size <= clusterBytes || dataSector < heap || heap < 2ull * p.SPC ||
        (dataSector - heap) % p.SPC != 0)
        return contiguous;
    const std::uint64_t first = (dataSector - heap) / p.SPC + 2;
    if (first > 0xFFFFFFF6u) return contiguous;
    auto chain = readCompleteChain(volume.source, volume.volumeStart + p.firstFAT, p.SPF, true,
                                   static_cast<std::uint32_t>(first), clustersFor(size, clusterBytes));
    if (!chain) return contiguous;
    if (entry.deleted) {
        // Deleting clears the file's bits in the allocation bitmap and usually
        // leaves its chain. The chain is the file's own only while no live
        // file holds any of its clusters.
        if (!volume.allocation) return contiguous;
        for (const std::uint32_t cluster : *chain) {
            const auto inUse = volume.allocation->anyInUse(cluster, 1);
            if (!inUse || *inUse) return contiguous;
        }
    }
    return chainData(*chain, heap - 2ull * p.SPC, p.SPC);
}

std::optional<FileData> ntfsFileDataAt(const SaveVolume& volume, std::uint64_t size, std::uint64_t recordSector) {
    std::array<std::uint8_t, fs::ntfs::kRecordSize> record{};
    if (!volume.source.read(recordSector, fs::ntfs::kRecordSectors, record.data())) return std::nullopt;
    fs::ntfs::applyFixups(record);
    return ntfsFileData(record, size,
                        NtfsLayout{volume.params.Cluster0Start, volume.params.SPC, volume.recognisedOffset});
}

bool dataOverwritten(const SaveVolume& volume, const FileData& data) {
    const std::uint32_t spc = volume.params.SPC;
    const auto base = clusterZeroSector(volume);
    if (!volume.allocation || !base || spc == 0 || data.resident) return false;
    for (const DataExtent& extent : data.extents) {
        if (extent.sparse || extent.sectorCount == 0 || extent.firstSector < *base) continue;
        const std::uint64_t first = (extent.firstSector - *base) / spc;
        const std::uint64_t last = (extent.firstSector + extent.sectorCount - 1 - *base) / spc;
        if (volume.allocation->anyInUse(first, last - first + 1).value_or(false)) return true;
    }
    return false;
}

WriteOutcome writeFatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                          const std::string& targetPath, const std::string& name, std::uint64_t size,
                          std::uint32_t firstCluster, std::string* writtenPath, EntryState entry,
                          RecordedTime modifiedTime) {
    return writeFileData(session, prompts, volume, {targetPath, name, size, msg::MemoryFat, modifiedTime},
                         fatFileData(volume, size, firstCluster), writtenPath, entry.deleted);
}

WriteOutcome writeExfatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t dataSector, std::string* writtenPath, EntryState entry,
                            RecordedTime modifiedTime) {
    return writeFileData(session, prompts, volume, {targetPath, name, size, msg::MemoryExfat, modifiedTime},
                         exfatFileData(volume, size, dataSector, entry), writtenPath, entry.deleted);
}

WriteOutcome writeNtfsFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                           const std::string& targetPath, const std::string& name, std::uint64_t size,
                           std::uint64_t recordSector, std::string* writtenPath, EntryState entry,
                           RecordedTime modifiedTime) {
    const auto data = ntfsFileDataAt(volume, size, recordSector);
    if (!data) return WriteOutcome::NotWritten;
    return writeFileData(session, prompts, volume, {targetPath, name, size, msg::MemoryNtfs, modifiedTime}, *data,
                         writtenPath, entry.deleted);
}

WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t sector, std::string* writtenPath, EntryState entry,
                            RecordedTime modifiedTime) {
    if (volume.fileSystem == "exFAT") {
        return writeExfatFile(session, prompts, volume, targetPath, name, size, sector, writtenPath, entry,
                              modifiedTime);
    }
    return writeNtfsFile(session, prompts, volume, targetPath, name, size, sector, writtenPath, entry, modifiedTime);
}

}  // namespace salvage::save
