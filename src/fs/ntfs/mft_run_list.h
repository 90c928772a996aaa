#pragma once
// The runs of the MFT's own data, in sectors, so that a record number can be
// turned into the sector of its record (1024 bytes, or 4096 on a volume of
// 4096-byte sectors).

#include <cstdint>
#include <vector>

#include "fs/volume_reader.h"

namespace salvage::fs::ntfs {

struct MftRun {
    std::uint64_t startSector = 0;  // 0 for a sparse run
    std::uint64_t lengthSectors = 0;
    bool operator==(const MftRun&) const = default;
};

class MftRunList {
public:
    void clear();
    void append(const MftRun& run);
    const std::vector<MftRun>& runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }
    std::uint64_t totalSectors() const { return ends_.empty() ? 0 : ends_.back(); }

    // First sector of record `number` (recordSectors() sectors per record,
    // counted over the runs in order); 0 beyond the runs or inside a sparse run.
    std::uint64_t mftRecordSector(std::uint64_t number) const;

    // Sectors of one record: 2, or 8 for 4096-byte records.
    std::uint32_t recordSectors() const { return recordSectors_; }
    void setRecordSectors(std::uint32_t sectors) { recordSectors_ = sectors == 8 ? 8 : 2; }

private:
    std::uint32_t recordSectors_ = 2;
    std::vector<MftRun> runs_;
    std::vector<std::uint64_t> ends_;  // cumulative sector count after each run
};

// Fills `list` from the data attribute of MFT record 0 at `mftStart`; when
// record 0 has an attribute list, from the data attributes of the records it
// names instead, in list order. Cluster numbers become sectors as
// `cluster0Start` + cluster × `spc`; records are `recordSectors` long (2,
// or 8 for 4096-byte records). Returns false when record 0 cannot be read
// (the list is then empty).
bool buildMftRunList(const VolumeReader& volume, std::uint64_t cluster0Start, std::uint64_t mftStart,
                     std::uint32_t spc, MftRunList& list, std::uint32_t recordSectors = 2);

}  // namespace salvage::fs::ntfs
