#pragma once
// One file or folder as a volume describes it, in typed fields: what the file
// lists show as text cells, and what saving and opening read. The readers and
// listings fill it where they fill the cells; nothing reads a number back out
// of a cell.

#include <cstdint>
#include <string>
#include <vector>

#include "common/entry_state.h"
#include "common/file_time.h"
#include "common/records.h"

namespace salvage::results {

// A stretch of sectors of the device.
struct SectorStretch {
    std::uint64_t firstSector = 0;
    std::uint64_t byteCount = 0;
};

struct FileEntry {
    std::string name;
    std::string shortName;  // FAT: the 8.3 name
    std::uint64_t size = 0;
    FileTime modified;
    std::uint32_t attributes = 0;
    bool folder = false;
    bool deleted = false;
    // A deleted file some of whose clusters the volume marks in use now.
    bool overwritten = false;
    // Self and parent numbers: FAT clusters, exFAT clusters, MFT record
    // numbers (a file's self is 0 where the listing knows none).
    std::uint64_t self = 0;
    std::uint64_t parent = 0;

    // Deep Search of FAT: Cluster0Start of the file system the entry was read
    // from, which says whose clusters firstCluster counts; 0: the scan's own.
    std::uint64_t cluster0Start = 0;

    // Where the data lies. FAT: the effective first cluster (the stored one,
    // plus the correction the listing found for a lost high half).
    std::uint64_t firstCluster = 0;
    // exFAT: the first sector of the data; NTFS: the sector of the MFT record.
    std::uint64_t sector = 0;
    // exFAT: the stream says the data is contiguous and the FAT holds no chain.
    bool noFatChain = false;
    // NTFS (Deep Search): the file was found only in an index record, not in
    // its own MFT record; a second finding of a file already listed or saved.
    bool fromIndexRecord = false;
    // A file found by its signature, which no entry of the volume describes:
    // where its bytes lie, in file order. Empty for every other entry.
    std::vector<SectorStretch> signatureData;

    // The entry's state as one value, made from `deleted` and `overwritten`.
    EntryState state() const { return entryStateOf(deleted, overwritten); }
};

// The entry of an exFAT or NTFS file record.
inline FileEntry fileEntryOf(const EntryRecord& record) {
    FileEntry entry;
    entry.name = record.name;
    entry.size = record.size;
    entry.modified = record.modified;
    entry.deleted = record.deleted;
    entry.parent = record.parent;
    entry.sector = record.sector;
    entry.noFatChain = record.noFatChain;
    entry.fromIndexRecord = record.fromIndexRecord;
    return entry;
}

}  // namespace salvage::results
