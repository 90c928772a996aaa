#include "fs/fat/root_check.h"

#include "fs/fat/fat_basic_scan.h"

namespace salvage::fs {

int checkRootDirectory(const VolumeReader& device, const ScanTarget& t) {
    const FatGeometry geometry = FatGeometry::from(t.targetParams);
    if (geometry.SPC == 0 && t.fileSystem != FileSystemKind::Fat16) return 0;
    int named = 0;
    readRootDirectory(device, t.fileSystem, geometry, t.byteLimit, false, {},
                          [&named](results::RootEntryRecord) { return ++named < 2; });
    return named >= 2 ? 2 : 0;
}

}  // namespace salvage::fs
