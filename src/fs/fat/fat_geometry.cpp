#include "fs/fat/fat_geometry.h"

namespace salvage::fs {

FatGeometry FatGeometry::from(const PartitionParams& p) {
    FatGeometry g;
    g.SPF = p.SPF;
    g.SPC = p.SPC;
    g.RootSectors = p.RootSectors;
    g.RootStart = p.RootStart;
    g.ReserveSectors = p.ReserveSectors;
    g.Cluster0Start = p.Cluster0Start;
    g.firstFAT = p.firstFAT;
    g.secondFAT = p.secondFAT;
    return g;
}

void FatGeometry::storeInto(PartitionParams& p) const {
    p.SPF = SPF;
    p.SPC = SPC;
    p.RootSectors = RootSectors;
    p.RootStart = RootStart;
    p.ReserveSectors = ReserveSectors;
    p.Cluster0Start = Cluster0Start;
    p.firstFAT = firstFAT;
    p.secondFAT = secondFAT;
}

PartitionParams FatGeometry::params() const {
    PartitionParams p;
    storeInto(p);
    return p;
}

}  // namespace salvage::fs
