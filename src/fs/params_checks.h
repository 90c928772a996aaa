#pragma once
// Whether partition parameters that did not come from a boot sector (a
// scanning log holds them) can be read with: the loops of the readers run
// over clusters, root sectors and records of these sizes, so a damaged value
// must be refused before any reader sees it.

#include "common/file_system_kind.h"
#include "common/partition_params.h"

namespace salvage::fs {

// Sectors per cluster (in 512-byte units) a reader of `kind` can use: a
// power of two up to 128 sectors of 4096 bytes on FAT, 32 MiB on exFAT and
// 2 MiB on NTFS. 0 stands for "not worked out" and is allowed.
bool usableClusterSectors(FileSystemKind kind, std::uint32_t spc);

// The cluster size as above, a FAT16 root directory of at most 65,535
// entries, and NTFS record sizes the readers use (or none).
bool usableParams(FileSystemKind kind, const PartitionParams& params);

}  // namespace salvage::fs
