#include "search/deep/fat_sector_tests.h"

#include "common/bytes.h"

namespace salvage::search::deep {

DirClusterRow dirClusterRow(SectorBytes b, std::uint64_t sector) {
    DirClusterRow r;
    r.Sector = sector;
    r.selfCluster = entryCluster(b, 0);
    r.parentCluster = entryCluster(b, 1);
    r.date = le16(b.data(), 24);
    r.time = le16(b.data(), 22);
    return r;
}

}  // namespace salvage::search::deep
