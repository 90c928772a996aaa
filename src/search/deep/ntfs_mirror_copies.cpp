#include "search/deep/ntfs_mirror_copies.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <utility>

namespace salvage::search::deep {

namespace {

// A run of first records: where its record 0 lies, and its record size.
using RunKey = std::pair<std::uint64_t, std::uint32_t>;

struct Run {
    std::set<std::uint64_t> records;      // the record numbers found in it
    std::optional<std::uint64_t> mft;     // the first cluster its $MFT gives
    std::optional<std::uint64_t> mirror;  // the first cluster its $MFTMirr gives
};

std::optional<RunKey> runOf(std::uint64_t sector, std::uint64_t recordNumber, std::uint32_t recordSectors) {
    if (recordSectors == 0 || recordNumber > sector / recordSectors) return std::nullopt;
    return RunKey{sector - recordNumber * recordSectors, recordSectors};
}

// Both runs' value where they have one; nullopt when neither has one or
// they disagree.
std::optional<std::uint64_t> agreed(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
    if (a && b && *a != *b) return std::nullopt;
    return a ? a : b;
}

// Whether the run at `low` and the one at `high` are an MFT and its mirror,
// and then which is the mirror.
std::optional<bool> lowIsMirror(std::uint64_t low, const Run& a, std::uint64_t high, const Run& b) {
    const auto mft = agreed(a.mft, b.mft);
    const auto mirror = agreed(a.mirror, b.mirror);
    if (!mft || !mirror || *mft == *mirror) return std::nullopt;
    const std::uint64_t clusters = *mft > *mirror ? *mft - *mirror : *mirror - *mft;
    const std::uint64_t apart = high - low;
    if (apart % clusters != 0 || !std::has_single_bit(apart / clusters)) return std::nullopt;
    return *mirror < *mft;
}

}  // namespace

std::vector<std::uint64_t> mirrorRepeats(std::span<const FirstRecordCopy> copies, std::span<const MftSelfRecord> selves,
                                         std::optional<MftAndMirror> known) {
    std::map<RunKey, Run> runs;
    for (const auto& c : copies)
        if (const auto key = runOf(c.sector, c.recordNumber, c.recordSectors))
            runs[*key].records.insert(c.recordNumber);
    for (const auto& s : selves) {
        const auto key = runOf(s.sector, s.recordNumber, s.recordSectors);
        const auto run = key ? runs.find(*key) : runs.end();
        if (run == runs.end()) continue;
        (s.recordNumber == 0 ? run->second.mft : run->second.mirror) = s.firstCluster;
    }

    // Each mirror run with the MFT run it repeats.
    std::map<RunKey, RunKey> mftOf;
    if (known && known->mft != known->mirror)
        for (const auto& [key, run] : runs)
            if (key.first == known->mirror && runs.contains({known->mft, key.second}))
                mftOf.emplace(key, RunKey{known->mft, key.second});
    for (auto a = runs.begin(); a != runs.end(); ++a)
        for (auto b = std::next(a); b != runs.end(); ++b) {
            if (a->first.second != b->first.second) continue;
            const auto low = lowIsMirror(a->first.first, a->second, b->first.first, b->second);
            if (!low) continue;
            const auto& [mirror, mft] = *low ? std::pair(a->first, b->first) : std::pair(b->first, a->first);
            if (!mftOf.contains(mft)) mftOf.emplace(mirror, mft);
        }

    std::vector<std::uint64_t> repeats;
    for (const auto& c : copies) {
        const auto key = runOf(c.sector, c.recordNumber, c.recordSectors);
        const auto pair = key ? mftOf.find(*key) : mftOf.end();
        if (pair != mftOf.end() && runs.at(pair->second).records.contains(c.recordNumber)) repeats.push_back(c.sector);
    }
    return repeats;
}

}  // namespace salvage::search::deep
