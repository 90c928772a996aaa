#include "fs/ntfs/run_list.h"

#include <gtest/gtest.h>

#include "fs/ntfs/ntfs_record_builder.h"

namespace salvage::fs::ntfs {
namespace {

std::vector<FileRun> decode(const std::vector<std::uint8_t>& runs) {
    test::NtfsRecordBuilder b(1);
    b.nonResident(0x80, 1, runs);
    std::vector<FileRun> out{{9, 9, false}};  // emptied by the decoder
    EXPECT_TRUE(decodeRunList(b.fixed(), 56, out));
    return out;
}

TEST(NtfsRunList, DecodesTable) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<FileRun> runs;
    };
    const Case cases[] = {
        {"negative second offset", {0x21, 0x18, 0x34, 0x56, 0x11, 0x10, 0xF0, 0x00},
         {{0x5634, 0x18, false}, {0x5624, 0x10, false}}},
        {"sparse run keeps the reference", {0x21, 0x18, 0x34, 0x56, 0x01, 0x08, 0x11, 0x10, 0x10, 0x00},
         {{0x5634, 0x18, false}, {0, 8, true}, {0x5644, 0x10, false}}},
        {"8-byte fields", {0x88, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0x01, 0},
         {{0x0100000000001000ull, 0x0000000100000001ull, false}}},
        {"3-byte positive offset with high bit clear", {0x31, 0x02, 0x00, 0x80, 0x00, 0},
         {{0x8000, 2, false}}},
        {"empty list", {0x00}, {}},
        {"field wider than 8 bytes ends the list", {0x11, 0x01, 0x05, 0x91, 0x01}, {{5, 1, false}}},
        {"offset before cluster 0 ends the list", {0x11, 0x01, 0x05, 0x11, 0x01, 0xF0, 0x11, 0x01, 0x01},
         {{5, 1, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.runs) << c.what;
}

TEST(NtfsRunList, StopsAtTheEndOfTheRecord) {
    // Runs that keep going to the last byte: no run may be read past 1024.
    test::NtfsRecordBuilder b(1);
    b.nonResident(0x80, 1, {});
    auto& raw = b.raw();
    for (std::size_t p = 56 + 64; p + 3 <= 1024; p += 3) {
        raw[p] = 0x11;
        raw[p + 1] = 1;
        raw[p + 2] = 1;
    }
    raw[1023] = 0x44;  // a header whose fields would lie beyond the record
    std::vector<FileRun> runs;
    ASSERT_TRUE(decodeRunList(std::span<const std::uint8_t>(raw.data(), raw.size()), 56, runs));
    EXPECT_EQ(runs.size(), (1023 - 120) / 3);
    EXPECT_EQ(runs.back().start, runs.size());
}

TEST(NtfsRunList, ListStartingPastTheRecordFails) {
    test::NtfsRecordBuilder b(1);
    b.nonResident(0x80, 1, {0x11, 1, 1});
    b.put16(56 + 32, 1000);
    std::vector<FileRun> runs{{1, 1, false}};
    EXPECT_FALSE(decodeRunList(b.fixed(), 56, runs));
    EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace salvage::fs::ntfs
