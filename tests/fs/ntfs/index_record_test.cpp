// Index records as Deep Search reads them from raw sectors: the size in the
// header, the first entry's parent check, and the entries with their names,
// folder flags, numbers and sizes; entries that do not fit end the walk.

#include "fs/ntfs/index_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvage::fs::ntfs {
namespace {

void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An index record of 4096 bytes whose entries start at 0x40 and end with the
// node's last entry (no key), the bytes in use counted up to it.
struct Builder {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0);
    std::size_t next = 0x40;
    Builder() {
        bytes[0] = 'I', bytes[1] = 'N', bytes[2] = 'D', bytes[3] = 'X';
        put(bytes, 0x20, 4096 - 0x18, 4);
        put(bytes, 0x18, 0x40 - 0x18, 4);
        end();
    }
    void end() {
        put(bytes, next + 8, 16, 2);
        put(bytes, next + 12, 2, 2);
        put(bytes, 0x1C, next + 16 - 0x18, 4);
    }
    Builder& entry(std::uint64_t self, std::uint64_t parent, const std::u16string& name, bool folder,
                   std::uint64_t size, std::uint8_t nameSpace = 1) {
        const std::size_t length = (82 + 2 * name.size() + 7) / 8 * 8;
        put(bytes, next, self, 6);
        put(bytes, next + 8, length, 2);
        put(bytes, next + 10, 66 + 2 * name.size(), 2);
        put(bytes, next + 12, 0, 2);
        put(bytes, next + 16, parent, 6);
        put(bytes, next + 24, 0x01D9000000000000ull, 8);
        put(bytes, next + 64, size, 8);
        put(bytes, next + 72, folder ? 0x10000000 : 0x20, 4);
        bytes[next + 80] = static_cast<std::uint8_t>(name.size());
        bytes[next + 81] = nameSpace;
        for (std::size_t i = 0; i < name.size(); ++i) put(bytes, next + 82 + 2 * i, name[i], 2);
        next += length;
        end();
        return *this;
    }
    ByteSpan span() const { return ByteSpan(bytes.data(), bytes.size()); }
};

TEST(IndexRecord, EntriesWithTheirNamesNumbersAndSizes) {
    Builder b;
    b.entry(70, 64, u"  Fotos ", true, 0)
        .entry(71, 64, u"Ärger.txt", false, 12345)
        .entry(72, 64, u"X~1.TXT", false, 9, 2);
    EXPECT_EQ(indexRecordSize(b.span()), 4096u);
    ASSERT_TRUE(isUsableIndexRecord(b.span()));
    std::vector<IndexEntry> entries;
    forEachIndexEntry(b.span(), [&](const IndexEntry& e) { entries.push_back(e); });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Fotos");
    EXPECT_TRUE(entries[0].folder);
    EXPECT_EQ(entries[0].self, 70u);
    EXPECT_EQ(entries[1].name, "Ärger.txt");
    EXPECT_FALSE(entries[1].folder);
    EXPECT_EQ(entries[1].parent, 64u);
    EXPECT_EQ(entries[1].size, 12345u);
    EXPECT_EQ(entries[2].nameSpace, 2);
}

TEST(IndexRecord, RecordsThatCannotBeTrusted) {
    Builder rootChild;
    rootChild.entry(70, 4, u"low", false, 1);  // a parent below 5 names no directory
    Builder huge;
    huge.entry(70, 64, u"a", false, 1);
    put(huge.bytes, 0x20, 70000, 4);
    Builder cut;
    cut.entry(70, 64, u"a", false, 1);
    put(cut.bytes, 0x18, 4096, 4);  // the first entry lies past the record
    Builder unsigned_;
    unsigned_.bytes[0] = 'X';

    EXPECT_FALSE(isUsableIndexRecord(rootChild.span()));
    EXPECT_FALSE(indexRecordSize(huge.span()));
    EXPECT_FALSE(isUsableIndexRecord(cut.span()));
    EXPECT_FALSE(indexRecordSize(unsigned_.span()));

    // An entry whose name runs past the record ends the walk.
    Builder overrun;
    overrun.entry(70, 64, u"ok", false, 1);
    const std::size_t second = overrun.next;
    overrun.entry(71, 64, std::u16string(40, u'x'), false, 1);
    std::size_t seen = 0;
    forEachIndexEntry(ByteSpan(overrun.bytes.data(), second + 100), [&](const IndexEntry&) { ++seen; });
    EXPECT_EQ(seen, 1u);
}

// What lies past the node's last entry, or in an entry whose lengths do not
// agree, is never taken for a name: such leftovers made folders of garbage.
TEST(IndexRecord, NothingIsReadPastTheEntriesInUse) {
    struct Case {
        const char* what;
        void (*damage)(Builder&, std::size_t second);
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"whole", [](Builder&, std::size_t) {}, {"first.txt", "second.txt"}},
        {"the node ends after the first entry: the second is a leftover",
         [](Builder& b, std::size_t second) { put(b.bytes, 0x1C, second - 0x18, 4); }, {"first.txt"}},
        {"the first is the node's last entry",
         [](Builder& b, std::size_t) { put(b.bytes, 0x40 + 12, 2, 2); }, {}},
        {"a key shorter than its name", [](Builder& b, std::size_t second) { put(b.bytes, second + 10, 70, 2); },
         {"first.txt"}},
        {"a name space that does not exist", [](Builder& b, std::size_t second) { b.bytes[second + 81] = 7; },
         {"first.txt"}},
        {"an entry length that is no multiple of 8",
         [](Builder& b, std::size_t second) { put(b.bytes, second + 8, 90, 2); }, {"first.txt"}},
    };
    for (const auto& c : cases) {
        Builder b;
        b.entry(70, 64, u"first.txt", false, 1);
        const std::size_t second = b.next;
        b.entry(71, 64, u"second.txt", false, 2).entry(72, 64, u"third.txt", false, 3);
        const std::size_t third = second + (82 + 2 * 10 + 7) / 8 * 8;
        put(b.bytes, 0x1C, third + 16 - 0x18, 4);  // the node ends after the second
        put(b.bytes, third + 8, 16, 2), put(b.bytes, third + 12, 2, 2);
        c.damage(b, second);
        std::vector<std::string> names;
        forEachIndexEntry(b.span(), [&](const IndexEntry& e) { names.push_back(e.name); });
        EXPECT_EQ(names, c.names) << c.what;
    }

    Builder overfull;
    overfull.entry(70, 64, u"a", false, 1);
    put(overfull.bytes, 0x1C, 5000, 4);  // more in use than allocated
    EXPECT_FALSE(isUsableIndexRecord(overfull.span()));
    Builder misaligned;
    misaligned.entry(70, 64, u"a", false, 1);
    put(misaligned.bytes, 0x18, 0x2C, 4);
    EXPECT_FALSE(isUsableIndexRecord(misaligned.span()));
}

}  // namespace
}  // namespace salvage::fs::ntfs
