#include "fs/ntfs/index_record.h"

#include <string_view>

#include "fs/utf16_name.h"

namespace salvage::fs::ntfs {

namespace {

constexpr std::size_t kEntriesOffset = 0x18;  // the index header: first-entry offset at +0
constexpr std::size_t kEntryLength = 8;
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
    if (!first) return false;
    const std::uint64_t entry = kEntriesOffset + std::uint64_t{*first};
    if (entry + 0x2C - kEntriesOffset > record.size() || entry + 0x14 > record.size()) return false;
    const auto parent = read32(record, static_cast<std::size_t>(entry + kEntryParent));
    return parent && *parent >= 5 && *parent != 0xFFFFFFFFu;
}

void forEachIndexEntry(ByteSpan record, const std::function<void(const IndexEntry&)>& visit) {
    const auto first = read32(record, kEntriesOffset);
    if (!first) return;
    std::uint64_t at = kEntriesOffset + std::uint64_t{*first};
    while (at < record.size()) {
        const auto pos = static_cast<std::size_t>(at);
        const auto length = read16(record, pos + kEntryLength);
        if (!length || *length == 0) return;
        const auto nameLength = read8(record, pos + kEntryNameLength);
        if (!nameLength || pos + kEntryName + 2u * *nameLength > record.size()) return;
        if (*nameLength >= 1) {
            IndexEntry e;
            std::u16string units;
            for (std::size_t i = 0; i < *nameLength; ++i)
                units.push_back(static_cast<char16_t>(le16(record.data(), pos + kEntryName + 2 * i)));
            e.name = trimmed(utf16ToUtf8(units));
            e.folder = (le32(record.data(), pos + kEntryFlags) & kDirectoryFlag) != 0;
            e.self = le32(record.data(), pos);
            e.parent = le32(record.data(), pos + kEntryParent);
            e.modifiedTime = le64(record.data(), pos + kEntryModified);
            e.size = le64(record.data(), pos + kEntrySize);
            e.nameSpace = record[pos + kEntryNameSpace];
            visit(e);
        }
        at += *length;
    }
}

}  // namespace salvage::fs::ntfs
