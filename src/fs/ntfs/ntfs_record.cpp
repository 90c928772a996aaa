#include "fs/ntfs/ntfs_record.h"

#include <algorithm>
#include <string_view>

#include "common/bytes.h"
#include "fs/fat/text_codecs.h"

namespace salvage::fs::ntfs {
namespace {

// Record header offsets.
constexpr std::size_t kUpdateSeqOffset = 4;
constexpr std::size_t kUpdateSeqCount = 6;
constexpr std::size_t kFirstAttribute = 20;
constexpr std::size_t kFlags = 22;
// Update-sequence entries guard the last two bytes of every 512 bytes of a
// record, whatever the volume's sector size.
constexpr std::size_t kFixupStride = 512;
// Attribute header offsets.
constexpr std::size_t kAttrLength = 4;
constexpr std::size_t kAttrNonResident = 8;
constexpr std::size_t kAttrNameLength = 9;
constexpr std::size_t kAttrValueLength = 16;
constexpr std::size_t kAttrDataSize = 48;
constexpr std::size_t kFnAllocatedSize = 40;

ByteSpan limited(ByteSpan record) { return recordBytes(record); }

bool isPathBreaker(char c) {
    return std::string_view("\"\\/?*<>|:").find(c) != std::string_view::npos;
}

std::string trimSpaces(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// Code units to UTF-8: a unit with a zero high byte is its low byte in the
// 8-bit code page (Windows-1252), any other unit UTF-16.
std::string unitsToText(const std::vector<std::uint16_t>& units) {
    std::string out;
    std::u16string run;
    auto flush = [&] {
        out += utf16ToUtf8(run);
        run.clear();
    };
    for (const std::uint16_t u : units) {
        if (u <= 0xFF) {
            flush();
            appendUtf8(out, windows1252ToCodePoint(static_cast<std::uint8_t>(u)));
        } else {
            run.push_back(static_cast<char16_t>(u));
        }
    }
    flush();
    return out;
}

// The allocated size in the first file-name attribute. A record of the
// usual layout (a 96-byte $STANDARD_INFORMATION first) has it at byte 216;
// other layouts have other data there, so the attribute is looked up.
std::uint64_t fileNameAllocatedSize(ByteSpan rec) {
    std::uint64_t size = 0;
    forEachAttribute(rec, [&](const AttributeView& a) {
        if (a.type != kAttrFileName) return true;
        const auto valueOffset = read16(rec, a.offset + kAttrValueOffset);
        if (valueOffset) size = read64(rec, a.offset + *valueOffset + kFnAllocatedSize).value_or(0);
        return false;
    });
    return size;
}

}  // namespace

bool hasFileSignature(ByteSpan record) { return bytesEqual(record, 0, "FILE"); }

std::uint8_t recordFlags(ByteSpan record) { return read8(record, kFlags).value_or(0); }

bool isDirectoryRecord(ByteSpan record) {
    const std::uint8_t flags = recordFlags(record);
    return flags == 2 || flags == 3;
}

bool isInUse(ByteSpan record) { return (recordFlags(record) & 1) != 0; }

bool applyFixups(std::span<std::uint8_t> record) {
    const ByteSpan bytes(record.data(), record.size());
    const auto offset = read16(bytes, kUpdateSeqOffset);
    const auto count = read16(bytes, kUpdateSeqCount);
    if (!offset || !count || *count == 0) return false;
    // The whole sequence (number plus one entry per sector) must lie in the record.
    if (static_cast<std::size_t>(*offset) + 2u * *count > record.size()) return false;
    // Every sector of the record must end with the update sequence number;
    // one that does not was written apart from the rest (a torn write), and
    // the record cannot be trusted.
    const std::uint16_t number = le16(record.data(), *offset);
    std::size_t sectors = 0;
    for (std::size_t j = 0; j + 1 < *count; ++j) {
        const std::size_t target = kFixupStride * j + kFixupStride - 2;
        if (target + 2 > record.size()) break;
        if (le16(record.data(), target) != number) return false;
        ++sectors;
    }
    for (std::size_t j = 0; j < sectors; ++j) {
        const std::size_t target = kFixupStride * j + kFixupStride - 2;
        const std::size_t source = *offset + 2 + 2 * j;
        record[target] = record[source];
        record[target + 1] = record[source + 1];
    }
    return true;
}

std::optional<AttributeView> findAttribute(ByteSpan record, std::uint32_t type) {
    std::optional<AttributeView> found;
    forEachAttribute(record, [&](const AttributeView& a) {
        if (a.type != type) return true;
        found = a;
        return false;
    });
    return found;
}

std::optional<FileNameAttribute> findFileNameAttribute(ByteSpan record, std::uint8_t nameSpace) {
    const ByteSpan rec = limited(record);
    std::optional<FileNameAttribute> found;
    forEachAttribute(rec, [&](const AttributeView& a) {
        if (a.type != kAttrFileName || a.nameLength != 0) return true;
        const auto valueOffset = read16(rec, a.offset + kAttrValueOffset);
        if (!valueOffset) return true;
        const std::size_t v = a.offset + *valueOffset;
        if (v + 1 > rec.size()) return true;
        const auto space = read8(rec, v + kFnNameSpace);
        if (!space || *space != nameSpace) return true;
        // A file reference: the record number in the low 48 bits, the
        // record's sequence number in the high 16.
        const auto parent = read64(rec, v + kFnParent);
        const auto created = read64(rec, v + kFnCreationTime);
        const auto modified = read64(rec, v + kFnModifiedTime);
        const auto dataSize = read64(rec, v + kFnDataSize);
        const auto length = read8(rec, v + kFnNameLength);
        if (!parent || !created || !modified || !dataSize || !length || !fits(rec, v + kFnName, 2u * *length))
            return true;
        FileNameAttribute fn;
        fn.parent = *parent & 0x0000FFFFFFFFFFFFull;
        fn.creationTime = *created;
        fn.modifiedTime = *modified;
        fn.dataSize = *dataSize;
        fn.units.reserve(*length);
        for (std::size_t i = 0; i < *length; ++i) fn.units.push_back(le16(rec.data(), v + kFnName + 2 * i));
        found = std::move(fn);
        return false;
    });
    return found;
}

std::optional<RecordName> recordNameFromBytes(ByteSpan record, std::uint8_t nameSpace) {
    auto fn = findFileNameAttribute(record, nameSpace);
    if (!fn) return std::nullopt;
    RecordName result;
    result.parent = fn->parent;
    result.creationTime = fn->creationTime;
    if (isDirectoryRecord(record)) result.name = unitsToText(fn->units);
    return result;
}

std::optional<FileNameResult> readFileNameAttribute(ByteSpan record, std::uint8_t nameSpace, bool namesForFiles) {
    auto fn = findFileNameAttribute(record, nameSpace);
    if (!fn) return std::nullopt;
    FileNameResult result;
    result.parent = fn->parent;
    result.dataSize = fn->dataSize;
    result.modifiedTime = fn->modifiedTime;
    const bool directory = isDirectoryRecord(record);
    if (!directory && !namesForFiles) return result;

    std::vector<std::uint16_t> units = fn->units;
    for (auto& u : units)
        if (u < 0x20) u = ' ';
    // A file name without an extension whose code units hide a dot in their
    // low bytes gets the extension that those low bytes spell.
    if (!directory && std::find(units.begin(), units.end(), u'.') == units.end()) {
        for (std::size_t i = fn->units.size(); i-- > 0;) {
            if ((fn->units[i] & 0xFF) != '.') continue;
            for (std::size_t j = i; j < units.size(); ++j) {
                const std::uint16_t low = fn->units[j] & 0xFF;
                units[j] = low < 0x20 ? u' ' : low;
            }
            break;
        }
    }
    std::string name = trimSpaces(unitsToText(units));
    std::erase_if(name, isPathBreaker);
    result.name = std::move(name);
    result.creationTime = fn->creationTime;
    return result;
}

std::optional<FileNameResult> readUsableFileName(ByteSpan record) {
    std::optional<FileNameResult> first;
    for (const std::uint8_t nameSpace : kNameSpaceOrder) {
        auto found = readFileNameAttribute(record, nameSpace, true);
        if (!found) continue;
        if (!found->name.empty()) return found;
        if (!first) first = std::move(found);
    }
    if (first) first->name = std::string(kUnusableNameStandIn);
    return first;
}

std::optional<std::uint64_t> standardInformationModified(ByteSpan record) {
    const ByteSpan rec = limited(record);
    std::optional<std::uint64_t> modified;
    forEachAttribute(rec, [&](const AttributeView& a) {
        if (a.type != kAttrStandardInformation) return true;
        if (a.nonResident) return false;
        const auto valueLength = read32(rec, a.offset + kAttrValueLength);
        const auto valueOffset = read16(rec, a.offset + kAttrValueOffset);
        if (!valueLength || !valueOffset || *valueLength < kSiModifiedTime + 8 || *valueOffset >= a.length)
            return false;
        const std::size_t v = a.offset + *valueOffset;
        if (v + kSiModifiedTime + 8 > a.offset + a.length) return false;
        modified = read64(rec, v + kSiModifiedTime);
        return false;
    });
    return modified;
}

std::optional<std::uint64_t> readDataSize(ByteSpan record, const std::string& name) {
    const ByteSpan rec = limited(record);
    std::optional<std::uint64_t> size;
    bool damaged = false;
    forEachAttribute(rec, [&](const AttributeView& a) {
        if (a.type != kAttrData || a.nameLength != 0) return true;
        if (a.nonResident) {
            const auto v = read64(rec, a.offset + kAttrDataSize);
            if (v) size = *v;
        } else {
            const auto v = read32(rec, a.offset + kAttrValueLength);
            if (v) size = *v;
        }
        damaged = !size;
        return false;
    });
    if (!size || damaged) return std::nullopt;
    if (*size == 0 && !name.starts_with('$')) size = fileNameAllocatedSize(rec);
    return size;
}

std::optional<std::uint32_t> clusterSizeFromMftMirr(std::uint64_t mirrorBytes, std::uint32_t currentSpc) {
    constexpr std::uint64_t kFourRecords = 4 * kRecordSize;
    if (mirrorBytes < kFourRecords) return std::nullopt;
    if (mirrorBytes == kFourRecords) {
        // Any cluster of up to 8 sectors gives a mirror of four records.
        if (currentSpc > 8) return 8u;
        return std::nullopt;
    }
    std::uint64_t m = mirrorBytes / kSectorSize;
    if (m == 244) m = 4096;  // the boot sector's code for 4096 sectors per cluster
    if (m == 0 || m > 0xFFFFFFFFu || m == currentSpc) return std::nullopt;
    return static_cast<std::uint32_t>(m);
}

}  // namespace salvage::fs::ntfs
