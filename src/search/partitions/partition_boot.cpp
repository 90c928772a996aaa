#include "search/partitions/partition_boot.h"

#include "fs/driver.h"

namespace salvage::search::partitions {

std::optional<PartitionBoot> recognisePartitionBoot(ByteSpan b, PartitionScanMode mode) {
    if (!hasBootSignature(b)) return std::nullopt;
    const bool cylinder = mode == PartitionScanMode::Cylinder;
    const fs::Driver* driver = nullptr;
    for (const fs::Driver* d : fs::drivers())
        if (d->partitionSearchSignature(b, cylinder)) {
            driver = d;
            break;
        }
    if (!driver) return std::nullopt;
    PartitionBoot boot{std::string(driver->name()), driver->sizeField(b)};
    boot.driver = driver;
    if (cylinder) boot.size &= 0xFFFFFFFFu;
    if (boot.size == 0) return std::nullopt;
    // The size counts the file system's own sectors: 4096 bytes on a 4Kn disk.
    const std::uint32_t bytes = driver->bytesPerSectorField(b);
    if (bytes == 1024 || bytes == 2048 || bytes == 4096) boot.unit = bytes / kSectorSize;
    if (boot.size > UINT64_MAX / boot.unit) return std::nullopt;
    boot.size *= boot.unit;
    return boot;
}

std::optional<std::uint64_t> backupDistance(ByteSpan b, const PartitionBoot& boot) {
    if (!boot.driver) return std::nullopt;
    return boot.driver->bootCopyDistance(b, boot.size, boot.unit);
}

bool sameVolumeFields(ByteSpan a, ByteSpan b, const PartitionBoot& boot) {
    if (!boot.driver) return false;
    const auto [from, to] = boot.driver->copiedBootFields();
    if (a.size() < to || b.size() < to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace salvage::search::partitions
