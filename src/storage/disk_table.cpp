#include "storage/disk_table.h"

#include "storage/fs_names.h"

namespace salvage::storage {

namespace {
bool inRange(int disk) { return disk >= 0 && disk < kDiskSlots; }
}  // namespace

void DiskTable::reset() {
    std::lock_guard lock(mutex_);
    for (auto& s : slots_) s = DiskSlot{};
}

std::optional<std::uint32_t> DiskTable::add(int disk, const std::string& fileSystem, std::uint64_t start,
                                            std::uint64_t end, DriveItemId item, const fs::PartitionParams& params,
                                            std::uint64_t tableEndSector) {
    if (!inRange(disk)) return std::nullopt;
    std::lock_guard lock(mutex_);
    DiskSlot& s = slots_[static_cast<std::size_t>(disk)];
    if (s.partitionCount >= kPartitionsPerDisk) return std::nullopt;
    const std::uint32_t index = s.partitionCount++;
    s.partitionTypes[index] = fileSystem;
    s.partitions[index] = PartitionEntry{item, start, end, index, params, tableEndSector, false};
    return index;
}

DiskSlot DiskTable::slot(int disk) const {
    if (!inRange(disk)) return {};
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(disk)];
}

std::uint32_t DiskTable::partitionCount(int disk) const {
    if (!inRange(disk)) return 0;
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(disk)].partitionCount;
}

std::optional<PartitionEntry> DiskTable::entry(int disk, std::uint32_t index) const {
    if (!inRange(disk)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const DiskSlot& s = slots_[static_cast<std::size_t>(disk)];
    if (index >= s.partitionCount) return std::nullopt;
    return s.partitions[index];
}

std::string DiskTable::partitionType(int disk, std::uint32_t index) const {
    if (!inRange(disk) || index >= kPartitionsPerDisk) return {};
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(disk)].partitionTypes[index];
}

void DiskTable::setTreeItem(int disk, std::uint32_t index, DriveItemId item) {
    if (!inRange(disk) || index >= kPartitionsPerDisk) return;
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(disk)].partitions[index].treeItem = item;
}

void DiskTable::setEndIsLastSector(int disk, std::uint32_t index) {
    if (!inRange(disk) || index >= kPartitionsPerDisk) return;
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(disk)].partitions[index].endIsLastSector = true;
}

std::string DiskTable::guessFsBySize(int disk, std::uint64_t start, std::uint64_t end, std::uint32_t index) const {
    std::string known = partitionType(disk, index);
    if (!known.empty()) return known;
    return storage::guessFsBySize(start, end);
}

}  // namespace salvage::storage
