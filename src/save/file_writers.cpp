#include "save/file_writers.h"

#include <array>

#include "fs/exfat/exfat_reader.h"
#include "fs/ntfs/ntfs_record.h"
#include "save/fat_file_chain.h"
#include "save/ntfs_file_data.h"
#include "save/save_messages.h"

namespace salvage::save {

SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target) {
    SaveVolume volume{SourceVolume{&reader, target.devicePath, target.byteLimit}, target.targetParams,
                      target.fileSystem, 0};
    if (target.selectionKind == "Recognised" && target.targetParams.Cluster0Start != 0) {
        volume.recognisedOffset = target.firstSector;
    }
    if (target.fileSystem == "exFAT") volume.volumeStart = fs::exfat::ExfatGeometry::from(target).volumeByteOffset / 512;
    return volume;
}

WriteOutcome writeFatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                          const std::string& targetPath, const std::string& name, std::uint64_t size,
                          std::uint32_t firstCluster, std::string* writtenPath) {
    const fs::PartitionParams& p = volume.params;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * 512;
    FileData data;
    if (size > 0 && clusterBytes > 0) {
        const bool fat32 = volume.fileSystem != "FAT16";
        const std::uint64_t clustersNeeded = size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
        auto chain = readCompleteChain(volume.source, p.firstFAT, p.SPF, fat32, firstCluster, clustersNeeded);
        if (!chain && p.secondFAT != 0) {
            chain = readCompleteChain(volume.source, p.secondFAT, p.SPF, fat32, firstCluster, clustersNeeded);
        }
        data = chain ? chainData(*chain, p.Cluster0Start, p.SPC)
                     : contiguousData(p.Cluster0Start + std::uint64_t{p.SPC} * firstCluster, size);
    }
    return writeRecoveredFile(session, prompts, volume.source, {targetPath, name, size, msg::MemoryFat}, data,
                              writtenPath);
}

bool hasCompleteFatChain(const SaveVolume& volume, std::uint32_t firstCluster, std::uint64_t size) {
    const fs::PartitionParams& p = volume.params;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * 512;
    if (size == 0 || clusterBytes == 0) return false;
    const bool fat32 = volume.fileSystem != "FAT16";
    const std::uint64_t clustersNeeded = size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
    if (readCompleteChain(volume.source, p.firstFAT, p.SPF, fat32, firstCluster, clustersNeeded)) return true;
    return p.secondFAT != 0 &&
           readCompleteChain(volume.source, p.secondFAT, p.SPF, fat32, firstCluster, clustersNeeded).has_value();
}

WriteOutcome writeExfatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t dataSector, std::string* writtenPath, bool mayFollowChain) {
    FileData data = contiguousData(dataSector, size);
    const fs::PartitionParams& p = volume.params;
    const std::uint64_t clusterBytes = std::uint64_t{p.SPC} * 512;
    const std::uint64_t heap = volume.volumeStart + p.Cluster0Start;  // sector of cluster 2
    if (mayFollowChain && clusterBytes > 0 && size > clusterBytes && dataSector >= heap && heap >= 2ull * p.SPC &&
        (dataSector - heap) % p.SPC == 0) {
        const std::uint64_t first = (dataSector - heap) / p.SPC + 2;
        const std::uint64_t clustersNeeded = size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
        if (first <= 0xFFFFFFF6u) {
            if (auto chain = readCompleteChain(volume.source, volume.volumeStart + p.firstFAT, p.SPF, true,
                                               static_cast<std::uint32_t>(first), clustersNeeded))
                data = chainData(*chain, heap - 2ull * p.SPC, p.SPC);
        }
    }
    return writeRecoveredFile(session, prompts, volume.source, {targetPath, name, size, msg::MemoryExfat}, data,
                              writtenPath);
}

WriteOutcome writeNtfsFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                           const std::string& targetPath, const std::string& name, std::uint64_t size,
                           std::uint64_t recordSector, std::string* writtenPath) {
    std::array<std::uint8_t, fs::ntfs::kRecordSize> record{};
    if (!volume.source.read(recordSector, fs::ntfs::kRecordSectors, record.data())) return WriteOutcome::NotWritten;
    fs::ntfs::applyFixups(record);
    const auto data =
        ntfsFileData(record, size, NtfsLayout{volume.params.Cluster0Start, volume.params.SPC, volume.recognisedOffset});
    if (!data) return WriteOutcome::NotWritten;
    return writeRecoveredFile(session, prompts, volume.source, {targetPath, name, size, msg::MemoryNtfs}, *data,
                              writtenPath);
}

WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t sector, std::string* writtenPath, bool mayFollowChain) {
    if (volume.fileSystem == "exFAT") {
        return writeExfatFile(session, prompts, volume, targetPath, name, size, sector, writtenPath, mayFollowChain);
    }
    return writeNtfsFile(session, prompts, volume, targetPath, name, size, sector, writtenPath);
}

}  // namespace salvage::save
