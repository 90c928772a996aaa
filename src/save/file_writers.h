#pragma once
// The three file writers: FAT, exFAT and NTFS files written from the raw
// sectors of the scanned volume.

#include <cstdint>
#include <string>

#include "fs/partition_params.h"
#include "save/file_writer.h"
#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// What the writers need of a scan: the device, the volume's parameters and
// its file system.
struct SaveVolume {
    SourceVolume source;
    fs::PartitionParams params;  // the scan's targetParams
    std::string fileSystem;      // "FAT16", "FAT32", "exFAT" or "NTFS"
    // First sector of a found ("Recognised") partition whose Cluster0Start is
    // not 0; NTFS runs are shifted by it. 0 otherwise.
    std::uint64_t recognisedOffset = 0;
    // exFAT: absolute first sector of the volume (its FAT and cluster heap
    // are counted from there).
    std::uint64_t volumeStart = 0;
};

SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target);

// A FAT16 / FAT32 file. Its data is read along its cluster chain when the
// chain in FAT 1 (else FAT 2) is complete and as long as the size needs, else
// contiguously from `firstCluster` (the effective first cluster).
WriteOutcome writeFatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                          const std::string& targetPath, const std::string& name, std::uint64_t size,
                          std::uint32_t firstCluster, std::string* writtenPath = nullptr);

// True when the chain from `firstCluster` in FAT 1 (else FAT 2) is complete
// and as long as `size` needs: the test writeFatFile makes before reading
// along a chain.
bool hasCompleteFatChain(const SaveVolume& volume, std::uint32_t firstCluster, std::uint64_t size);

// An exFAT file: one contiguous stretch from `dataSector`.
// An exFAT file. With `mayFollowChain` (a live file whose stream does not
// say NoFatChain) its data is read along its FAT chain when that chain is
// complete and as long as the size needs; otherwise contiguously from
// `dataSector`, as a deleted file's must be.
WriteOutcome writeExfatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t dataSector, std::string* writtenPath = nullptr,
                            bool mayFollowChain = false);

// An NTFS file from its MFT record at `recordSector`. NotWritten when the
// record cannot be read or its resident content does not fit the record:
// nothing is written, nothing asked, nothing counted.
WriteOutcome writeNtfsFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                           const std::string& targetPath, const std::string& name, std::uint64_t size,
                           std::uint64_t recordSector, std::string* writtenPath = nullptr);

// exFAT volumes take the exFAT writer, every other name the NTFS writer.
WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t sector, std::string* writtenPath = nullptr, bool mayFollowChain = false);

}  // namespace salvage::save
