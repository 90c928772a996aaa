// The copies the MFT's mirror keeps of the first file records: each is
// dropped where the MFT's own record was found too, kept where it is gone,
// and runs of records that are no MFT and mirror pair are all kept.

#include "search/deep/ntfs_mirror_copies.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace salvage::search::deep {
namespace {

// Records 0 to 3 from `start`, `size` sectors each, without those in `missing`.
void addRun(std::vector<FirstRecordCopy>& out, std::uint64_t start, std::uint32_t size,
            std::initializer_list<std::uint64_t> missing = {}) {
    for (std::uint64_t n = 0; n < 4; ++n)
        if (std::find(missing.begin(), missing.end(), n) == missing.end()) out.push_back({start + n * size, n, size});
}

// $MFT and $MFTMirr of the run at `start`, naming the MFT's and the mirror's first clusters.
void addSelves(std::vector<MftSelfRecord>& out, std::uint64_t start, std::uint32_t size, std::uint64_t mft,
               std::uint64_t mirror) {
    out.push_back({start, 0, mft, size});
    out.push_back({start + size, 1, mirror, size});
}

TEST(MirrorRepeats, TheMirrorsCopiesGoWhereTheMftHoldsTheRecord) {
    struct Case {
        const char* what;
        std::vector<FirstRecordCopy> copies;
        std::vector<MftSelfRecord> selves;
        std::optional<MftAndMirror> known;
        std::vector<std::uint64_t> repeats;
    };
    std::vector<Case> cases;
    {
        // 8 sectors a cluster: the MFT at cluster 4, the mirror at 625.
        Case c{"mirror after the MFT", {}, {}, std::nullopt, {5000, 5002, 5004, 5006}};
        addRun(c.copies, 32, 2);
        addRun(c.copies, 5000, 2);
        addSelves(c.selves, 32, 2, 4, 625);
        addSelves(c.selves, 5000, 2, 4, 625);
        cases.push_back(c);
    }
    {
        Case c{"the MFT's $MFT gone: the mirror's copy stays", {}, {}, std::nullopt, {5002, 5004, 5006}};
        addRun(c.copies, 32, 2, {0});
        addRun(c.copies, 5000, 2);
        c.selves.push_back({34, 1, 625, 2});
        addSelves(c.selves, 5000, 2, 4, 625);
        cases.push_back(c);
    }
    {
        // 4 sectors a cluster: the mirror at cluster 4, the MFT at 2000.
        Case c{"mirror before the MFT", {}, {}, std::nullopt, {16, 18, 20, 22}};
        addRun(c.copies, 16, 2);
        addRun(c.copies, 8000, 2);
        addSelves(c.selves, 8000, 2, 2000, 4);
        cases.push_back(c);
    }
    {
        // Records of 4096 bytes, 8 sectors a cluster.
        Case c{"records of 4096 bytes", {}, {}, std::nullopt, {800, 808, 816, 824}};
        addRun(c.copies, 64, 8);
        addRun(c.copies, 800, 8);
        addSelves(c.selves, 64, 8, 8, 100);
        cases.push_back(c);
    }
    {
        // 6968 sectors apart, no whole number of sectors per cluster times 621.
        Case c{"two runs that are no pair", {}, {}, std::nullopt, {}};
        addRun(c.copies, 32, 2);
        addRun(c.copies, 7000, 2);
        addSelves(c.selves, 32, 2, 4, 625);
        addSelves(c.selves, 7000, 2, 4, 625);
        cases.push_back(c);
    }
    {
        Case c{"records 0 and 1 gone everywhere, the boot sector places both",
               {},
               {},
               MftAndMirror{32, 5000},
               {5004, 5006}};
        addRun(c.copies, 32, 2, {0, 1});
        addRun(c.copies, 5000, 2, {0, 1});
        cases.push_back(c);
    }
    {
        Case c{"records 0 and 1 gone everywhere, nothing places them", {}, {}, std::nullopt, {}};
        addRun(c.copies, 32, 2, {0, 1});
        addRun(c.copies, 5000, 2, {0, 1});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto repeats = mirrorRepeats(c.copies, c.selves, c.known);
        std::sort(repeats.begin(), repeats.end());
        EXPECT_EQ(repeats, c.repeats);
    }
}

}  // namespace
}  // namespace salvage::search::deep
