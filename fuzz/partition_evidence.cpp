// What the partition search reads out of single sectors and records: the
// boot-sector signatures and sizes, the test for the record of an MFT's
// mirror, the copy distance of a boot sector and the comparison with its
// copy, and the first data clusters of MFT records 0 and 1. The input is
// records 0 and 1 (2048 bytes), its first sector also taken as a boot
// sector.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/partitions/ntfs_mirror.h"
#include "search/partitions/partition_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    using namespace salvage::search::partitions;
    const ByteSpan input(data, size);
    for (const auto mode : {PartitionScanMode::Cylinder, PartitionScanMode::Standard, PartitionScanMode::Advanced})
        if (const auto boot = recognisePartitionBoot(input, mode)) {
            (void)backupDistance(input, *boot);
            // The input against itself shifted by a sector, as a copy would lie.
            if (size >= 1024) (void)sameVolumeFields(input, ByteSpan(data + 512, size - 512), *boot);
        }
    (void)isMftMirrorRecord(input);
    (void)mftRecordSectors(input);
    std::vector<std::uint8_t> records(data, data + size);
    records.resize(2048);
    (void)mftClustersFromRecords(std::span(records.data(), 1024), std::span(records.data() + 1024, 1024));
    return 0;
}
