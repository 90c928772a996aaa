#include "fs/exfat/exfat_entry.h"

#include <gtest/gtest.h>

namespace salvage::fs::exfat {
namespace {

using Bytes = std::array<std::uint8_t, 32>;

// A file entry whose last-modified stamp is `stamp` with its 10 ms
// increment and UTC offset; the create and last-accessed fields around them
// hold other values.
Bytes fileEntry(std::uint8_t type, std::uint8_t secondaries, std::uint16_t attributes, std::uint32_t stamp,
                std::uint8_t tenMs = 0, std::uint8_t utcOffset = 0) {
    Bytes b{};
    b[0] = type;
    b[1] = secondaries;
    b[4] = static_cast<std::uint8_t>(attributes);
    b[5] = static_cast<std::uint8_t>(attributes >> 8);
    const std::uint32_t created = ~stamp, accessed = stamp ^ 0x00FF00FFu;
    for (int i = 0; i < 4; ++i) {
        b[8 + i] = static_cast<std::uint8_t>(created >> (8 * i));
        b[12 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
        b[16 + i] = static_cast<std::uint8_t>(accessed >> (8 * i));
    }
    b[20] = static_cast<std::uint8_t>(tenMs + 1);  // create increment
    b[21] = tenMs;
    b[22] = static_cast<std::uint8_t>(utcOffset ^ 0x7F);  // create offset
    b[23] = utcOffset;
    b[24] = static_cast<std::uint8_t>(utcOffset ^ 0x3F);  // last-accessed offset
    return b;
}

Bytes streamEntry(std::uint8_t type, std::uint32_t cluster, std::uint64_t length) {
    Bytes b{};
    b[0] = type;
    b[1] = 0x01;
    for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(cluster >> (8 * i));
    for (int i = 0; i < 8; ++i) b[24 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return b;
}

Bytes nameEntry(std::uint8_t type, const std::u16string& part) {
    Bytes b{};
    b[0] = type;
    for (std::size_t i = 0; i < part.size() && i < 15; ++i) {
        b[2 + 2 * i] = static_cast<std::uint8_t>(part[i]);
        b[3 + 2 * i] = static_cast<std::uint8_t>(part[i] >> 8);
    }
    return b;
}

Entry decode(const Bytes& b) { return decodeEntry(ByteSpan(b.data(), b.size())); }

TEST(ExfatEntry, KindsOfEveryType) {
    const std::pair<std::uint8_t, EntryKind> cases[] = {
        {0x00, EntryKind::End},        {0x83, EntryKind::PassedOver}, {0x03, EntryKind::PassedOver},
        {0x81, EntryKind::Bitmap},     {0x01, EntryKind::Bitmap},     {0x82, EntryKind::UpCase},
        {0x02, EntryKind::UpCase},     {0x85, EntryKind::File},       {0x05, EntryKind::File},
        {0xC0, EntryKind::Stream},     {0x40, EntryKind::Stream},     {0xC1, EntryKind::Name},
        {0x41, EntryKind::Name},       {0xA0, EntryKind::PassedOver}, {0xA1, EntryKind::PassedOver},
        {0xA2, EntryKind::PassedOver}, {0x84, EntryKind::Unknown},    {0xE0, EntryKind::Unknown},
    };
    for (const auto& [type, kind] : cases) {
        Bytes b{};
        b[0] = type;
        EXPECT_EQ(decode(b).kind, kind) << int(type);
    }
    EXPECT_EQ(decodeEntry(ByteSpan()).kind, EntryKind::End);
}

TEST(ExfatEntrySet, FortyCharacterNameCompletesAfterThreeNameEntries) {
    const std::u16string name = u"This is a file name of forty characters!";
    ASSERT_EQ(name.size(), 40u);
    EntrySetAssembler a;
    EXPECT_FALSE(a.feed(decode(fileEntry(0x85, 4, 0x20, 0x58A1'6C2Bu))));
    EXPECT_FALSE(a.feed(decode(streamEntry(0xC0, 77, 123456))));
    EXPECT_FALSE(a.feed(decode(nameEntry(0xC1, name.substr(0, 15)))));
    EXPECT_FALSE(a.feed(decode(nameEntry(0xC1, name.substr(15, 15)))));
    const auto set = a.feed(decode(nameEntry(0xC1, name.substr(30))));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name, "This is a file name of forty characters!");
    EXPECT_EQ(set->firstCluster, 77u);
    EXPECT_EQ(set->dataLength, 123456u);
    EXPECT_FALSE(set->directory);
    EXPECT_FALSE(set->deleted);
    EXPECT_EQ(set->modified, FileTime::exfat(0x58A1, 0x6C2B, 0, 0));
}

// The set's time is the file entry's last-modified stamp with its own
// increment and offset, not the create or last-accessed ones beside it.
TEST(ExfatEntrySet, TakesTheLastModifiedStampWithItsIncrementAndOffset) {
    EntrySetAssembler a;
    a.feed(decode(fileEntry(0x85, 2, 0x20, 0x5A2E'5163u, 157, 0x96)));
    a.feed(decode(streamEntry(0xC0, 9, 10)));
    const auto set = a.feed(decode(nameEntry(0xC1, u"a.txt")));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->modified, FileTime::exfat(0x5A2E, 0x5163, 157, 0x96));
}

TEST(ExfatEntrySet, DeletedDirectoryDecodedLikeALiveOne) {
    EntrySetAssembler a;
    a.feed(decode(fileEntry(0x05, 2, 0x10, 0)));
    a.feed(decode(streamEntry(0x40, 49, 4096)));
    const auto set = a.feed(decode(nameEntry(0x41, u"Obsolete")));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->directory);
    EXPECT_TRUE(set->deleted);
    EXPECT_EQ(set->name, "Obsolete");
}

TEST(ExfatEntrySet, InterruptedSetIsDropped) {
    EntrySetAssembler a;
    a.feed(decode(fileEntry(0x85, 2, 0x20, 0)));
    a.feed(decode(streamEntry(0xC0, 9, 10)));
    Bytes label{};
    label[0] = 0x83;
    EXPECT_FALSE(a.feed(decode(label)));
    EXPECT_FALSE(a.feed(decode(nameEntry(0xC1, u"orphan"))));
}

}  // namespace
}  // namespace salvage::fs::exfat
