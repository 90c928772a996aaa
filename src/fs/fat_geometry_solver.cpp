#include "fs/fat_geometry_solver.h"

namespace salvage::fs {

namespace {
bool validClusterSize(std::uint64_t q) {
    return q == 1 || q == 2 || q == 4 || q == 8 || q == 16 || q == 32 || q == 64 || q == 128;
}
}  // namespace

std::optional<std::uint64_t> FatGeometrySolver::fatSize(std::uint64_t sector, std::uint32_t c, std::uint64_t q) const {
    // Data area start = sector - (c - 2) * q; the FATs fill what lies between
    // the reserved area (and, on FAT16, the root directory) and it.
    const std::uint64_t back = static_cast<std::uint64_t>(c - 2) * q;
    if (back > sector) return std::nullopt;
    const std::uint64_t dataStart = sector - back;
    const std::uint64_t before = firstSector_ + reserveSectors_ + (fat16_ ? 32u : 0u);
    if (dataStart < before) return std::nullopt;
    return dataStart - before;
}

std::optional<SolvedFatGeometry> FatGeometrySolver::add(std::uint64_t sector, std::uint32_t cluster) {
    if (!haveReference_) {
        if (cluster >= 2 && cluster <= 0xFFFFFFFEu) {
            haveReference_ = true;
            refSector_ = sector;
            refCluster_ = cluster;
        }
        return std::nullopt;
    }
    const std::uint64_t t = refSector_, s = sector;
    const std::uint32_t r = refCluster_, w = cluster;
    auto becomeReference = [&] {
        refSector_ = s;
        refCluster_ = w;
        return std::nullopt;
    };
    if (r < 2 || w == 0xFFFFFFFFu || w == r) return becomeReference();

    const std::uint32_t clusterDiff = w - r;  // unsigned 32-bit, as the sweep takes it
    if (s <= t) return becomeReference();
    const std::uint64_t sectorDiff = s - t;
    if (sectorDiff % clusterDiff != 0) return becomeReference();
    const std::uint64_t q = sectorDiff / clusterDiff;
    if (!(s > w && t > r && validClusterSize(q))) return becomeReference();
    if (static_cast<std::uint64_t>(r) * q > t || static_cast<std::uint64_t>(w) * q > s) return becomeReference();
    if (t - r * q != s - w * q) return becomeReference();
    const auto x = fatSize(t, r, q);
    const auto y = fatSize(s, w, q);
    if (!x || !y || *x != *y) return becomeReference();
    return SolvedFatGeometry{static_cast<std::uint32_t>(q), t - r * q, *x};
}

}  // namespace salvage::fs
