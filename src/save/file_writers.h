#pragma once
// The three file writers: FAT, exFAT and NTFS files written from the raw
// sectors of the scanned volume.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/partition_params.h"
#include "fs/allocation_map.h"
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
    // Which clusters the volume marks in use now; null when not known.
    std::shared_ptr<const fs::AllocationMap> allocation;
};

// The volume of a scan target, with `allocation` as its allocation map, or
// a map of its own (read on first use) when none is given.
SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target,
                         std::shared_ptr<const fs::AllocationMap> allocation = nullptr);

// What a writer knows of the entry besides the place of its data.
struct EntryState {
    bool deleted = false;
    // exFAT: the stream extension says the data is contiguous and the FAT
    // holds no chain for it.
    bool noFatChain = false;
};

// When an entry says its file was last changed, in seconds since 1970
// (UTC); the written file takes it.
using RecordedTime = std::optional<std::int64_t>;

// Where the bytes of a file are read from; the writers read exactly this.
//
// FAT16 / FAT32: along the file's cluster chain when the chain in FAT 1
// (else FAT 2) is complete and as long as the size needs, else contiguously
// from `firstCluster` (the effective first cluster).
FileData fatFileData(const SaveVolume& volume, std::uint64_t size, std::uint32_t firstCluster);
// exFAT: along the FAT chain when the stream does not say NoFatChain and the
// chain is complete and exactly as long as the size needs; for a deleted
// file only when, in addition, the allocation map marks none of the chain's
// clusters in use (no live file owns them). Otherwise one contiguous stretch
// from `dataSector`.
FileData exfatFileData(const SaveVolume& volume, std::uint64_t size, std::uint64_t dataSector, EntryState entry);
// NTFS: the unnamed data attribute of the MFT record at `recordSector`;
// nullopt when the record cannot be read or its resident content does not
// fit the record.
std::optional<FileData> ntfsFileDataAt(const SaveVolume& volume, std::uint64_t size, std::uint64_t recordSector);

// True when a deleted file's data, read from `data`, lies at least partly in
// clusters the volume marks in use now: something written after the deletion
// took them, and the file cannot come back whole. False when the map cannot
// tell.
bool dataOverwritten(const SaveVolume& volume, const FileData& data);

// The writers: the data above written to `targetPath`. A deleted file whose
// data is overwritten is still written, and counted in filesOverwritten.
WriteOutcome writeFatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                          const std::string& targetPath, const std::string& name, std::uint64_t size,
                          std::uint32_t firstCluster, std::string* writtenPath = nullptr, EntryState entry = {},
                          RecordedTime modifiedTime = {});
WriteOutcome writeExfatFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t dataSector, std::string* writtenPath = nullptr, EntryState entry = {},
                            RecordedTime modifiedTime = {});
// NotWritten when the record cannot be read or its resident content does not
// fit the record: nothing is written, nothing asked, nothing counted.
WriteOutcome writeNtfsFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                           const std::string& targetPath, const std::string& name, std::uint64_t size,
                           std::uint64_t recordSector, std::string* writtenPath = nullptr, EntryState entry = {},
                           RecordedTime modifiedTime = {});

// exFAT volumes take the exFAT writer, every other name the NTFS writer.
WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const SaveVolume& volume,
                            const std::string& targetPath, const std::string& name, std::uint64_t size,
                            std::uint64_t sector, std::string* writtenPath = nullptr, EntryState entry = {},
                            RecordedTime modifiedTime = {});

}  // namespace salvage::save
