/*
 * Copies the same six fields in both directions without converting or checking them; a field added
 * to only one of the two functions is lost on a round trip.
 */
#include "fs/ntfs/ntfs_geometry.h"

namespace salvage::fs::ntfs {

NtfsGeometry NtfsGeometry::from(const PartitionParams& p) {
    NtfsGeometry g;
    g.SPC = p.SPC;
    g.Cluster0Start = p.Cluster0Start;
    g.mftStart = p.mftStart;
    g.mftMirrStart = p.mftMirrStart;
    g.mftSize = p.mftSize;
    g.indxSize = p.indxSize;
    return g;
}

void NtfsGeometry::storeInto(PartitionParams& p) const {
    p.SPC = SPC;
    p.Cluster0Start = Cluster0Start;
    p.mftStart = mftStart;
    p.mftMirrStart = mftMirrStart;
    p.mftSize = mftSize;
    p.indxSize = indxSize;
}

}  // namespace salvage::fs::ntfs
