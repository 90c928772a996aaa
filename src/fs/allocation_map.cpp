#include "fs/allocation_map.h"

#include "common/file_system_kind.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/fat/fat_allocation.h"
#include "fs/ntfs/ntfs_volume_bitmap.h"

namespace salvage::fs {

std::shared_ptr<const AllocationMap> openAllocationMap(const VolumeReader& volume, const ScanTarget& target) {
    const PartitionParams& p = target.targetParams;
    if (isFatName(target.fileSystem))
        return std::make_shared<FatAllocation>(
            volume, target.fileSystem == "FAT16" ? FatCellWidth::Bits16 : FatCellWidth::Bits32, p.SPF, p.firstFAT,
            target.byteLimit);
    if (target.fileSystem == "exFAT")
        return std::make_shared<exfat::ExfatAllocationBitmap>(volume, exfat::ExfatGeometry::from(target));
    if (target.fileSystem == "NTFS") return std::make_shared<ntfs::NtfsVolumeBitmap>(volume, p);
    return nullptr;
}

}  // namespace salvage::fs
