#pragma once
// exFAT directory entries (32 bytes, type in byte 0) and the assembly of
// entry sets: a file entry, its stream extension and its file-name
// extensions. Deleted sets (0x05, 0x40, 0x41) are decoded like live ones.
// Pure: bytes in, values out.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/file_time.h"

namespace salvage::fs::exfat {

constexpr std::size_t kEntrySize = 32;

enum class EntryKind {
    End,         // 0x00: end of the directory
    Unknown,     // any unlisted type: ends the directory as well
    PassedOver,  // volume label, volume GUID, TexFAT padding, access control
    Bitmap,      // allocation bitmap
    UpCase,      // up-case table
    File,        // starts an entry set
    Stream,      // stream extension
    Name,        // file-name extension
};

struct Entry {
    EntryKind kind = EntryKind::End;
    std::uint8_t type = 0;
    std::uint8_t secondaryCount = 0;  // file entry, at 1
    std::uint16_t attributes = 0;     // file entry, at 4
    // File entry: the last-modified timestamp at 12 (FAT date in the high
    // half, FAT time in the low half, local time), its 10 ms increment at 21
    // and its UTC offset at 23. (The create and last-accessed stamps at 8 and
    // 16 have their increment at 20 and their offsets at 22 and 24.)
    std::uint32_t modifiedTimestamp = 0;
    std::uint8_t modifiedTenMs = 0;
    std::uint8_t modifiedUtcOffset = 0;
    std::uint8_t generalFlags = 0;              // stream, at 1
    std::uint32_t firstCluster = 0;             // stream, bitmap, up-case: at 20
    std::uint64_t dataLength = 0;               // stream, bitmap, up-case: at 24
    std::uint32_t tableChecksum = 0;            // up-case, at 4
    std::array<std::uint16_t, 15> nameUnits{};  // name extension, at 2
};

// `bytes` must hold at least 32 bytes; fewer decode as End.
Entry decodeEntry(ByteSpan bytes);

// A complete entry set.
struct EntrySet {
    std::string name;  // UTF-8, trimmed of trailing spaces
    bool directory = false;
    bool deleted = false;  // file entry of type 0x05
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
    std::uint8_t generalFlags = 0;
    FileTime modified;  // the file entry's last-modified time
};

// Feeds entries in directory order; returns the set that an entry completes.
class EntrySetAssembler {
public:
    std::optional<EntrySet> feed(const Entry& entry);
    void reset();
    // A file entry has started a set that is not complete yet.
    bool inSet() const { return open_; }
    bool inDirectorySet() const { return open_ && set_.directory; }

private:
    bool open_ = false;
    std::uint8_t expected_ = 0;
    std::uint8_t seen_ = 0;
    std::u16string units_;
    EntrySet set_;
};

}  // namespace salvage::fs::exfat
