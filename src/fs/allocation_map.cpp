#include "fs/allocation_map.h"

#include "common/file_system_kind.h"
#include "fs/exfat/exfat_allocation_bitmap.h"
#include "fs/fat/fat_allocation.h"
#include "fs/ntfs/ntfs_volume_bitmap.h"

namespace salvage::fs {

std::shared_ptr<const AllocationMap> openAllocationMap(const VolumeReader& volume, const ScanTarget& target) {
    const PartitionParams& p = target.targetParams;
    switch (target.fileSystem) {
        case FileSystemKind::Fat16:
        case FileSystemKind::Fat32:
            return std::make_shared<FatAllocation>(volume, cellWidthFor(target.fileSystem), p.SPF, p.firstFAT,
                                                   target.byteLimit);
        case FileSystemKind::Exfat:
            return std::make_shared<exfat::ExfatAllocationBitmap>(volume, exfat::ExfatGeometry::from(target));
        case FileSystemKind::Ntfs:
            return std::make_shared<ntfs::NtfsVolumeBitmap>(volume, p);
        case FileSystemKind::Unknown:
            break;
    }
    return nullptr;
}

}  // namespace salvage::fs
