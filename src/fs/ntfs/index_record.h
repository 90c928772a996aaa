#pragma once
// NTFS index records ("INDX"): the blocks of a directory's index, found by
// Deep Search anywhere on the disk. Each entry's key is a copy of a file's
// file-name attribute: its name, its parent, its size and its times, enough
// to list a file whose own MFT record is lost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"

namespace salvage::fs::ntfs {

// Largest index record taken.
constexpr std::size_t kMaxIndexRecordBytes = 65536;

// The bytes of the index record whose header is at the start of `header`
// (the 32-bit value at 0x20 plus 0x18); nullopt without the "INDX"
// signature or when larger than kMaxIndexRecordBytes.
std::optional<std::size_t> indexRecordSize(ByteSpan header);

// A record (fixups applied) whose index header holds together (entries after
// it, 8-byte aligned, the bytes in use within those allocated) and whose
// first entry fits in it and names a parent that can be a directory (5 or
// more, not 0xFFFFFFFF).
bool isUsableIndexRecord(ByteSpan record);

struct IndexEntry {
    std::string name;  // UTF-8, spaces trimmed at both ends
    bool folder = false;
    std::uint64_t self = 0;    // the entry's MFT record number (32 bits)
    std::uint64_t parent = 0;  // its parent's (32 bits)
    // The modification time of the key's copy of the file name attribute: a
    // file found only here has no other.
    std::uint64_t modifiedTime = 0;
    std::uint64_t size = 0;
    std::uint8_t nameSpace = 0;  // of the key's file name: 2 is the DOS 8.3 name
};

// Each entry in use of `record` (fixups applied), in order, until the last
// entry of the node, the end of the bytes in use, or an entry that is not
// whole (its length, its key's length and its name's length agree, a name of
// 1 to 255 units in one of the four name spaces). The leftovers of earlier
// entries past the bytes in use are not read: no chain of entries leads to
// them, and read from an arbitrary offset they are names of garbage.
void forEachIndexEntry(ByteSpan record, const std::function<void(const IndexEntry&)>& visit);

}  // namespace salvage::fs::ntfs
