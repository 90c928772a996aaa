// Which sectors the Deep Search exFAT sweep takes for the start of a run of
// directory entry sets.

#include "search/deep/exfat_deep.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <string>

namespace salvage::search::deep {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// Entry k's type byte from `types`; entry 0's other bytes from `first`.
Sector sector(std::initializer_list<std::uint8_t> types,
              std::initializer_list<std::pair<unsigned, std::uint8_t>> first = {}) {
    Sector b{};
    unsigned k = 0;
    for (std::uint8_t t : types) b[32 * k++] = t;
    for (const auto& [at, value] : first) b[at] = value;
    return b;
}

TEST(DeepExfatSweep, SectorsThatStartEntrySets) {
    struct Case {
        const char* what;
        Sector bytes;
        bool start;
    } cases[] = {
        {"a file entry, its stream and name", sector({0x85, 0xC0, 0xC1}, {{1, 2}}), true},
        {"a deleted file entry and its deleted stream", sector({0x05, 0x40, 0x41}, {{1, 2}}), true},
        {"a file entry followed by a name entry", sector({0x85, 0xC1, 0xC1}, {{1, 2}}), false},
        {"a file entry with too many secondaries", sector({0x85, 0xC0, 0xC1}, {{1, 19}}), false},
        {"a stream extension and its name", sector({0xC0, 0xC1, 0xC1}), true},
        {"a stream extension with a flags byte set where zeros belong", sector({0xC0, 0xC1, 0xC1}, {{2, 1}}), false},
        {"the volume label before a file", sector({0x83, 0x85, 0xC0}), true},
        {"names running into the next file's set", sector({0xC1, 0xC1, 0x85, 0xC0}), true},
        {"a name then a file whose stream follows", sector({0xC1, 0x85, 0xC0}), true},
        {"a name then a file without its stream", sector({0xC1, 0x85, 0xC1, 0xC1}), false},
        {"an entry that ends the directory second", sector({0x85, 0x00, 0xC1}, {{1, 2}}), false},
        {"a bitmap entry first", sector({0x81, 0x82, 0x83}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isExfatDirectoryStart(c.bytes.data()), c.start) << c.what;
}

// Records read from a later cluster of a directory go to the directory, as
// far as the links reach and unless a folder starts at their cluster.
TEST(DeepExfatSweep, ContinuationClustersJoinTheirDirectory) {
    results::ScanRecords records;
    results::DirRecord photos;
    photos.Name = "100CANON";
    photos.self = 10;
    photos.parent = 5;
    results::DirRecord other = photos;
    other.Name = "Other";
    other.self = 30;
    results::DirRecord inLater = photos;  // a folder whose entry set lies in 100CANON's third cluster
    inLater.Name = "Sub";
    inLater.self = 40;
    inLater.parent = 21;
    for (const auto& d : {photos, other, inLater}) records.folders.append(d);
    for (std::uint64_t parent : {10u, 20u, 21u, 30u, 50u, 60u, 61u}) {
        results::EntryRecord e;
        e.name = std::to_string(parent);
        e.parent = parent;
        records.entries.add(e);
    }
    // 10 -> 20 -> 21 along the FAT; 30 is where a folder starts, so the link
    // from 21 to it is not followed; 60 and 61 link to each other only, and
    // stay where they are.
    const ContinuationClusters links = {{20, 10}, {21, 20}, {30, 21}, {61, 60}, {60, 61}};
    joinContinuationClusters(records, links);

    std::map<std::string, std::uint64_t> parentOf;
    for (const auto& e : records.entries.records()) parentOf[e.name] = e.parent;
    const std::map<std::string, std::uint64_t> expected = {{"10", 10}, {"20", 10}, {"21", 10}, {"30", 30},
                                                           {"50", 50}, {"60", 60}, {"61", 61}};
    EXPECT_EQ(parentOf, expected);
    EXPECT_EQ(records.folders.row(2)->parent, 10u);
    EXPECT_EQ(records.folders.row(1)->parent, 5u);
}

}  // namespace
}  // namespace salvage::search::deep
