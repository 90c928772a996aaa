#include "fs/ntfs/index_record.h"

#include <algorithm>
#include <string_view>

#include "fs/utf16_name.h"

namespace salvage::fs::ntfs {

namespace {

constexpr std::size_t kEntriesOffset = 0x18;  // the index header: first-entry offset at +0
constexpr std::size_t kInUseOffset = 0x1C;    // the bytes of entries in use, counted from the header
constexpr std::size_t kAllocatedOffset = 0x20;
constexpr std::size_t kEntryLength = 8;
constexpr std::size_t kEntryKeyLength = 10;
constexpr std::size_t kEntryNodeFlags = 12;
constexpr std::uint16_t kLastEntry = 0x02;  // the end of the node: no key
constexpr std::size_t kKeyFixedBytes = 66;  // a file-name value before its name
constexpr std::uint8_t kLastNameSpace = 3;
constexpr std::size_t kEntryKey = 16;  // a file-name attribute value
constexpr std::size_t kEntryParent = kEntryKey + 0;
constexpr std::size_t kEntryModified = kEntryKey + 16;
constexpr std::size_t kEntrySize = kEntryKey + 48;
constexpr std::size_t kEntryFlags = kEntryKey + 56;
constexpr std::size_t kEntryNameLength = kEntryKey + 64;
constexpr std::size_t kEntryNameSpace = kEntryKey + 65;
constexpr std::size_t kEntryName = kEntryKey + 66;
constexpr std::uint32_t kDirectoryFlag = 0x10000000;

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<std::size_t> indexRecordSize(ByteSpan header) {
    if (!bytesEqual(header, 0, "INDX")) return std::nullopt;
    const auto allocated = read32(header, 0x20);
    if (!allocated) return std::nullopt;
    const std::uint64_t size = std::uint64_t{*allocated} + 0x18;
    if (size > kMaxIndexRecordBytes) return std::nullopt;
    return static_cast<std::size_t>(size);
}

bool isUsableIndexRecord(ByteSpan record) {
    const auto first = read32(record, kEntriesOffset);
    const auto inUse = read32(record, kInUseOffset);
    const auto allocated = read32(record, kAllocatedOffset);
    if (!first || !inUse || !allocated) return false;
    // The entries lie after the header, 8-byte aligned, and those in use
    // within the bytes allocated.
    if (*first < 0x10 || *first % 8 != 0 || *inUse < *first || *inUse > *allocated) return false;
    const std::uint64_t entry = kEntriesOffset + std::uint64_t{*first};
    if (entry + 0x2C - kEntriesOffset > record.size() || entry + 0x14 > record.size()) return false;
    const auto parent = read32(record, static_cast<std::size_t>(entry + kEntryParent));
    return parent && *parent >= 5 && *parent != 0xFFFFFFFFu;
}

void forEachIndexEntry(ByteSpan record, const std::function<void(const IndexEntry&)>& visit) {
    const auto first = read32(record, kEntriesOffset);
    const auto inUse = read32(record, kInUseOffset);
    if (!first || !inUse) return;
    // Past the entries in use lie the leftovers of earlier ones, at offsets
    // no entry chain leads to: nothing there is read.
    const std::uint64_t end = std::min<std::uint64_t>(record.size(), kEntriesOffset + std::uint64_t{*inUse});
    std::uint64_t at = kEntriesOffset + std::uint64_t{*first};
    while (at + kEntryKey <= end) {
        const auto pos = static_cast<std::size_t>(at);
        const std::uint16_t length = le16(record.data(), pos + kEntryLength);
        const std::uint16_t keyLength = le16(record.data(), pos + kEntryKeyLength);
        const std::uint16_t flags = le16(record.data(), pos + kEntryNodeFlags);
        if (length < kEntryKey || length % 8 != 0 || at + length > end) return;
        if (flags & kLastEntry) return;
        // The key is one file-name value whose name fills it: anything else
        // is no entry, and the walk cannot go on from it.
        if (keyLength < kKeyFixedBytes + 2 || kEntryKey + keyLength > length) return;
        const std::uint8_t nameLength = record[pos + kEntryNameLength];
        const std::uint8_t nameSpace = record[pos + kEntryNameSpace];
        if (nameLength == 0 || kKeyFixedBytes + 2u * nameLength > keyLength || nameSpace > kLastNameSpace) return;
        IndexEntry e;
        std::u16string units;
        for (std::size_t i = 0; i < nameLength; ++i)
            units.push_back(static_cast<char16_t>(le16(record.data(), pos + kEntryName + 2 * i)));
        e.name = trimmed(utf16ToUtf8(units));
        e.folder = (le32(record.data(), pos + kEntryFlags) & kDirectoryFlag) != 0;
        e.self = le32(record.data(), pos);
        e.parent = le32(record.data(), pos + kEntryParent);
        e.modifiedTime = le64(record.data(), pos + kEntryModified);
        e.size = le64(record.data(), pos + kEntrySize);
        e.nameSpace = nameSpace;
        visit(e);
        at += length;
    }
}

}  // namespace salvage::fs::ntfs
