/*
 * Decodes single directory entries and joins consecutive ones into complete file or folder sets.
 * decodeEntry classifies the type byte, then fills just the fields that kind carries, leaving the
 * rest at their defaults. The assembler keeps the open set between calls: a file entry opens it,
 * stream and name entries fill it, and the one that reaches the announced count hands it out.
 * Entries must therefore arrive in directory order.
 */
#include "fs/exfat/exfat_entry.h"

#include "fs/fat/text_codecs.h"

namespace salvage::fs::exfat {
namespace {
constexpr std::uint16_t kDirectoryAttribute = 0x10;
// File entry fields.
constexpr std::size_t kModifiedTimestamp = 12, kModifiedTenMs = 21, kModifiedUtcOffset = 23;
}  // namespace

Entry decodeEntry(ByteSpan bytes) {
    Entry e;
    if (bytes.size() < kEntrySize) return e;
    const std::uint8_t* p = bytes.data();
    e.type = p[0];
    switch (e.type) {
        case 0x00: e.kind = EntryKind::End; break;
        // Bit 7 marks an entry in use, so most codes are paired with their cleared form. 0xA0 to
        // 0xA2 have no pair here: 0x20 decodes as Unknown.
        case 0x83: case 0x03: case 0xA0: case 0xA1: case 0xA2: e.kind = EntryKind::PassedOver; break;
        case 0x81: case 0x01: e.kind = EntryKind::Bitmap; break;
        case 0x82: case 0x02: e.kind = EntryKind::UpCase; break;
        case 0x85: case 0x05: e.kind = EntryKind::File; break;
        case 0xC0: case 0x40: e.kind = EntryKind::Stream; break;
        case 0xC1: case 0x41: e.kind = EntryKind::Name; break;
        default: e.kind = EntryKind::Unknown; break;
    }
    switch (e.kind) {
        case EntryKind::File:
            e.secondaryCount = p[1];
            e.attributes = le16(p, 4);
            e.modifiedTimestamp = le32(p, kModifiedTimestamp);
            e.modifiedTenMs = p[kModifiedTenMs];
            e.modifiedUtcOffset = p[kModifiedUtcOffset];
            break;
        case EntryKind::UpCase:
            e.tableChecksum = le32(p, 4);
            [[fallthrough]];
        case EntryKind::Bitmap:
            e.firstCluster = le32(p, 20);
            e.dataLength = le64(p, 24);
            break;
        case EntryKind::Stream:
            e.generalFlags = p[1];
            e.firstCluster = le32(p, 20);
            e.dataLength = le64(p, 24);
            break;
        case EntryKind::Name:
            for (std::size_t i = 0; i < e.nameUnits.size(); ++i) e.nameUnits[i] = le16(p, 2 + 2 * i);
            break;
        default: break;
    }
    return e;
}

void EntrySetAssembler::reset() {
    open_ = false;
    expected_ = 0;
    seen_ = 0;
    units_.clear();
    set_ = {};
}

std::optional<EntrySet> EntrySetAssembler::feed(const Entry& entry) {
    if (entry.kind == EntryKind::File) {
        reset();
        open_ = true;
        expected_ = entry.secondaryCount;
        set_.directory = (entry.attributes & kDirectoryAttribute) != 0;
        set_.deleted = entry.type == 0x05;
        set_.modified = FileTime::exfat(static_cast<std::uint16_t>(entry.modifiedTimestamp >> 16),
                                        static_cast<std::uint16_t>(entry.modifiedTimestamp & 0xFFFF),
                                        entry.modifiedTenMs, entry.modifiedUtcOffset);
        return std::nullopt;
    }
    // A foreign kind inside a set breaks it; the partial set is dropped, not returned.
    if (entry.kind != EntryKind::Stream && entry.kind != EntryKind::Name) {
        reset();
        return std::nullopt;
    }
    // Stream and name entries with no file entry before them have nothing to complete.
    if (!open_) return std::nullopt;
    ++seen_;
    if (entry.kind == EntryKind::Stream) {
        set_.firstCluster = entry.firstCluster;
        set_.dataLength = entry.dataLength;
        set_.generalFlags = entry.generalFlags;
    } else {
        // Zero and 0xFFFF units are treated as padding and skipped wherever they stand.
        for (const std::uint16_t u : entry.nameUnits)
            if (u != 0 && u != 0xFFFF) units_.push_back(static_cast<char16_t>(u));
    }
    if (seen_ != expected_) return std::nullopt;
    EntrySet done = std::move(set_);
    // Converted once all units are joined, because a surrogate pair can lie across two name
    // entries.
    done.name = utf16ToUtf8(units_);
    while (!done.name.empty() && done.name.back() == ' ') done.name.pop_back();
    reset();
    return done;
}

}  // namespace salvage::fs::exfat
