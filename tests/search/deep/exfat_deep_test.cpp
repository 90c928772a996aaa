// Which sectors the Deep Search exFAT sweep takes for the start of a run of
// directory entry sets.

#include "search/deep/exfat_deep.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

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

}  // namespace
}  // namespace salvage::search::deep
