#pragma once
// Reading one recovered file's bytes from the source, in file order, as a
// save writes them: where the volume says its data lies (or where carving
// found it), cut at the volume's end, unit by unit, sparse stretches as
// zeros. The writer of a save and the preview of the file lists both read
// through it; the preview reads only the first bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/file_entry.h"
#include "fs/file_data.h"
#include "fs/volume.h"

namespace salvage::save {

// Where a file's data lies, as a save reads it.
struct EntryData {
    // Null when the volume has no data for the entry (an unreadable NTFS
    // record, resident content that does not fit its record).
    std::optional<fs::FileData> data;
    // The data ran past the volume's end and was cut there, short of the
    // entry's size.
    bool cutAtVolumeEnd = false;
};

// The entry's data: its signature stretches when carving found it, else
// what the volume says; nothing past the volume's end belongs to it.
EntryData entryData(const fs::Volume& volume, const results::FileEntry& entry);

// The file's bytes in order, one unit at a time.
class FileDataReader {
public:
    enum class Step {
        Data,        // `piece` holds the next bytes
        End,         // the size, or the data, is used up
        ReadFailed,  // the source could not be read at failedSector()
    };

    // `size`: the bytes to give at most (the file's size, or less).
    FileDataReader(const fs::Volume& source, const fs::FileData& data, std::uint64_t size);

    // The next bytes: whole sectors read into `buffer` (at most its size,
    // at least one sector: `buffer` holds at least 512 bytes), or resident
    // bytes in place. A read that ends early at the end of the device gives
    // zeros for what it did not reach.
    Step next(std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& piece);
    // Whether next() would give End.
    bool atEnd();

    // Bytes given so far.
    std::uint64_t position() const { return position_; }
    std::uint64_t failedSector() const { return failedSector_; }

private:
    const fs::Volume& source_;
    const fs::FileData& data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::size_t extent_ = 0;
    std::uint64_t doneInExtent_ = 0;
    bool residentGiven_ = false;
    std::uint64_t failedSector_ = 0;
};

// The first bytes of a file, for a look before it is saved.
struct FileHead {
    enum class Status {
        Read,        // `bytes` are the file's first bytes (all of it when short enough)
        NoData,      // the volume has no data for the entry: nothing read
        ReadFailed,  // the source failed at failedSector; `bytes` hold what came before
        DataEnds,    // the data ends before the size (`bytes` hold all there is)
        Cancelled,   // `cancel` was set: `bytes` hold what was read by then
    };
    Status status = Status::NoData;
    std::vector<std::uint8_t> bytes;
    std::uint64_t failedSector = 0;
    bool cutAtVolumeEnd = false;
};

// Reads at most `maxBytes` from the start of `entry`'s file; `cancel`, when
// given, is looked at between units of 32 KiB.
FileHead readFileHead(const fs::Volume& volume, const results::FileEntry& entry, std::size_t maxBytes,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace salvage::save
