#pragma once
// An NTFS volume whose boot sectors are gone, found from its MFT: the
// record of "$MFTMirr" (record 1) names where the mirror lies, record 0 where
// the MFT itself lies, both in clusters from the volume's start. The one
// cluster size under which the mirror's place holds a copy of record 0
// places the volume.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "fs/volume_reader.h"

namespace salvage::search::partitions {

// A sector starting with "FILE" whose second attribute, a resident file
// name, reads "$MFTM" in UTF-16 (record 1 of an MFT, or of its mirror; the
// name lies further on in a record of 4096 bytes, whose update sequence is
// longer).
bool isMftMirrorRecord(ByteSpan sector);

// The sectors of the MFT record whose first sector is `record`: 8 when its
// header says 4096 bytes, else 2.
std::uint32_t mftRecordSectors(ByteSpan record);

struct NtfsFromMirror {
    std::uint64_t Cluster0Start = 0;  // the volume's first sector
    std::uint32_t SPC = 0;
    std::uint64_t mftStart = 0;
    std::uint64_t mftMirrStart = 0;
};

// The records' first data clusters: record 0 ($MFT) and record 1
// ($MFTMirr), each of one record's bytes, with its fixups applied. nullopt when either
// is no usable record or has no non-resident data.
struct MftClusters {
    std::uint64_t mft = 0;
    std::uint64_t mirror = 0;
};
std::optional<MftClusters> mftClustersFromRecords(std::span<std::uint8_t> record0, std::span<std::uint8_t> record1);

// The volume whose record 1, in the MFT or in its mirror, is at
// `recordSector` (so that record 0 lies `recordSectors`, 2 or 8, before):
// nullopt when the records cannot be read or no cluster size of 1 to 128
// sectors puts a record 0 where the other copy must lie.
std::optional<NtfsFromMirror> locateNtfsFromMirror(const fs::VolumeReader& device, std::uint64_t recordSector,
                                                   std::uint32_t recordSectors);

}  // namespace salvage::search::partitions
