#pragma once
// MFT file records: update-sequence fixups, the attribute walk and the
// file-name and data attributes. Everything here is pure: record bytes in,
// values out. A record is the span it is given (1024 bytes on most volumes,
// 4096 on volumes of 4096-byte sectors); longer spans are read only up to
// kMaxRecordSize.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace salvage::fs::ntfs {

constexpr std::size_t kRecordSize = 1024;  // the usual record
constexpr std::uint32_t kRecordSectors = 2;
constexpr std::size_t kMaxRecordSize = 4096;  // of a volume of 4096-byte sectors
constexpr std::uint32_t kMaxRecordSectors = 8;

// The part of `record` the readers look at.
inline ByteSpan recordBytes(ByteSpan record) { return record.first(std::min(record.size(), kMaxRecordSize)); }

// Attribute types the readers look at.
constexpr std::uint32_t kAttrStandardInformation = 0x10;
constexpr std::uint32_t kAttrAttributeList = 0x20;
constexpr std::uint32_t kAttrFileName = 0x30;
constexpr std::uint32_t kAttrData = 0x80;

// A resident attribute's value starts at the 16-bit offset at 20 of the
// attribute. In a file-name value: the parent reference at 0, the creation
// time at 8, the modification time at 16, the data size at 48, the name's
// length in code units at 64, its name space at 65, the name at 66. In a
// standard information value: the creation time at 0, the modification
// time at 8 (of the file's data), the record's change time at 16 and the
// access time at 24.
constexpr std::size_t kAttrValueOffset = 20;
constexpr std::size_t kFnParent = 0;
constexpr std::size_t kFnCreationTime = 8;
constexpr std::size_t kFnModifiedTime = 16;
constexpr std::size_t kSiModifiedTime = 8;
constexpr std::size_t kFnDataSize = 48;
constexpr std::size_t kFnNameLength = 64;
constexpr std::size_t kFnNameSpace = 65;
constexpr std::size_t kFnName = 66;

// File-name name spaces, and the order in which callers try them.
constexpr std::uint8_t kNameSpacePosix = 0, kNameSpaceWin32 = 1, kNameSpaceDos = 2, kNameSpaceWin32AndDos = 3;
constexpr std::uint8_t kNameSpaceOrder[] = {kNameSpaceWin32, kNameSpaceWin32AndDos, kNameSpaceDos, kNameSpacePosix};

// Record header: "FILE" at 0.
bool hasFileSignature(ByteSpan record);
// Low byte of the flags at 22: bit 0 in use, bit 1 directory.
std::uint8_t recordFlags(ByteSpan record);
// Flags low byte 2 (deleted directory) or 3 (live directory).
bool isDirectoryRecord(ByteSpan record);
bool isInUse(ByteSpan record);

// Writes the update-sequence entries back to the sector ends (offsets
// 512j + 510, 512j + 511). Does nothing, and returns false, when the update
// sequence's count or offset points beyond the record; entries whose targets
// lie beyond the record are not applied. Refused in the same way (false,
// nothing changed) when a sector of the record does not end with the update
// sequence number: that sector was not written with the others.
bool applyFixups(std::span<std::uint8_t> record);

struct AttributeView {
    std::size_t offset = 0;  // from the start of the record
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    bool nonResident = false;
    std::uint8_t nameLength = 0;  // the attribute's own name; 0 for an unnamed attribute
};

// Calls `visit` for each attribute from the first-attribute offset (at 20) in
// order, until `visit` returns false, a type of 0 or 0xFFFFFFFF, a length of 0
// or beyond the record, or the end of the record. A template: the Deep Search sweep
// walks every record it meets.
template <class Visit>
void forEachAttribute(ByteSpan record, Visit&& visit) {
    constexpr std::size_t kFirstAttribute = 20, kLength = 4, kNonResident = 8, kNameLength = 9;
    const ByteSpan rec = recordBytes(record);
    const auto first = read16(rec, kFirstAttribute);
    if (!first || *first + std::size_t{1} >= rec.size()) return;
    std::size_t offset = *first;
    while (offset < rec.size()) {
        const auto type = read32(rec, offset);
        if (!type || *type == 0 || *type == 0xFFFFFFFF) return;
        const auto length = read32(rec, offset + kLength);
        if (!length || *length == 0 || *length > rec.size()) return;
        if (!fits(rec, offset, kNameLength + 1)) return;
        AttributeView view;
        view.offset = offset;
        view.type = *type;
        view.length = *length;
        view.nonResident = rec[offset + kNonResident] == 1;
        view.nameLength = rec[offset + kNameLength];
        if (!visit(static_cast<const AttributeView&>(view))) return;
        offset += *length;
    }
}

// First attribute of `type` (any name), if one is reached.
std::optional<AttributeView> findAttribute(ByteSpan record, std::uint32_t type);

// The value of an unnamed file-name attribute of one name space.
struct FileNameAttribute {
    std::uint64_t parent = 0;        // record number of the parent reference (48 bits)
    std::uint64_t creationTime = 0;  // Windows file time
    std::uint64_t modifiedTime = 0;  // Windows file time
    std::uint64_t dataSize = 0;      // at 48 of the value
    std::vector<std::uint16_t> units;
};
std::optional<FileNameAttribute> findFileNameAttribute(ByteSpan record, std::uint8_t nameSpace);

// What the Basic Search scan takes from a record: the name is built for
// directory records only (empty for others).
struct RecordName {
    std::uint64_t parent = 0;
    std::uint64_t creationTime = 0;
    std::string name;
};
std::optional<RecordName> recordNameFromBytes(ByteSpan record, std::uint8_t nameSpace);

// The listing's name reader: the name is built for directory records and,
// with `namesForFiles`, for all others; control characters become spaces,
// a lost extension is repaired from the low bytes of the name's code units,
// and the characters that no path may hold are removed. `creationTime` is
// set only when a name was built.
struct FileNameResult {
    std::uint64_t parent = 0;
    std::optional<std::uint64_t> creationTime;
    std::string name;
    std::uint64_t dataSize = 0;      // of the file-name attribute
    std::uint64_t modifiedTime = 0;  // of the file-name attribute
};
std::optional<FileNameResult> readFileNameAttribute(ByteSpan record, std::uint8_t nameSpace, bool namesForFiles);

// The name a file is listed and saved under when its file-name attributes
// leave none a path can hold ("/", only blanks or control characters): what
// a save makes of any name it cannot use.
inline constexpr char kUnusableNameStandIn[] = "_";

// A file's name for the listing and the save: of the name spaces in
// kNameSpaceOrder, the first whose name is usable; failing that, the first
// file-name attribute found, named kUnusableNameStandIn. nullopt when the
// record has no file-name attribute.
std::optional<FileNameResult> readUsableFileName(ByteSpan record);

// When the file's data last changed: the modification time of the record's
// standard information attribute (the first of type 0x10, resident, whose
// value holds it inside the record); nullopt without one. The file name
// attribute's copy is written far less often (with the name), so it is no
// stand-in while this one can be read.
std::optional<std::uint64_t> standardInformationModified(ByteSpan record);

// The modification time a record gives a file: the standard information's,
// or, for a record that has lost that attribute or whose copy says 0,
// `fileNameModified`.
inline std::uint64_t recordModifiedTime(ByteSpan record, std::uint64_t fileNameModified) {
    // A time of 0 records nothing (no file was changed in 1601): the file
    // name's time is the better answer then.
    const std::uint64_t modified = standardInformationModified(record).value_or(0);
    return modified != 0 ? modified : fileNameModified;
}

// Size of the unnamed data attribute (non-resident: data size at 48; resident:
// value length at 16). A size of 0 is replaced by the 64-bit value at 216 of
// the record unless `name` begins with '$'. nullopt without an unnamed data
// attribute. `record` must have its fixups applied.
std::optional<std::uint64_t> readDataSize(ByteSpan record, const std::string& name);

// Sectors per cluster implied by the size of "$MFTMirr": the mirror holds
// four 1024-byte records or one cluster, whichever is larger, so a size above
// 4096 bytes is one cluster, and 4096 bytes caps the cluster at 8 sectors.
// Only for volumes of 1024-byte records.
// Returns the corrected value, or nullopt when `currentSpc` stands.
std::optional<std::uint32_t> clusterSizeFromMftMirr(std::uint64_t mirrorBytes, std::uint32_t currentSpc);

}  // namespace salvage::fs::ntfs
