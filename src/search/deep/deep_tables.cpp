#include "search/deep/deep_tables.h"

namespace salvage::search::deep {

std::optional<std::uint64_t> FileSystemTable::knownFileSystem(std::uint64_t cluster0Start) const {
    const auto all = rows();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint64_t c = all[i].Cluster0Start;
        const std::uint64_t gap = c > cluster0Start ? c - cluster0Start : cluster0Start - c;
        if (gap < 10) return i + 1;
    }
    return std::nullopt;
}

std::optional<FatSystemRow> FileSystemTable::withCluster0Start(std::uint64_t cluster0Start) const {
    for (const auto& r : rows())
        if (r.Cluster0Start == cluster0Start) return r;
    return std::nullopt;
}

}  // namespace salvage::search::deep
