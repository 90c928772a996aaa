#include "search/partitions/partition_recorder.h"

#include <algorithm>

#include "fs/driver.h"
#include "storage/fs_names.h"

namespace salvage::search::partitions {

namespace {

// The end a known partition's boot sector of `size` sectors at `start`
// would give it. The table holds MBR ends one past the last sector and GPT
// ends on it, so both count.
bool endMatches(const KnownPartition& p, std::uint64_t end) { return p.end == end || p.end + 1 == end; }

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

PartitionRecorder::PartitionRecorder(storage::DriveState& drives, const PartitionSearchDisk& disk,
                                     PartitionParamsFn params)
    : disk_(disk), params_(std::move(params)) {
    counter_ = static_cast<std::uint32_t>(drives.tree.children(disk_.item).size());
    const storage::DiskSlot slot = drives.diskTable.slot(disk_.number);
    for (std::uint32_t i = 0; i < std::min(slot.partitionCount, storage::kPartitionsPerDisk); ++i) {
        KnownPartition p;
        p.type = slot.partitionTypes[i];
        p.start = slot.partitions[i].startSector;
        // A partition cut to the disk's end is known by the end its table
        // gives, which its boot sector gives too.
        const storage::PartitionEntry& e = slot.partitions[i];
        p.end = e.tableEndSector != 0 ? e.tableEndSector : e.endSector;
        if (slot.partitions[i].params != fs::PartitionParams{}) p.params = slot.partitions[i].params;
        known_.push_back(std::move(p));
    }
    workOutKnownParams();
    // One found running past the disk's end (a source cut short) is cut to
    // it, as a listed one is.
    sink_ = [&drives, number = disk_.number, item = disk_.item, total = disk_.totalSectors](
                std::uint32_t n, const KnownPartition& p) -> std::optional<storage::DriveItemId> {
        const bool cut = total != 0 && p.end > total;
        const auto index = drives.diskTable.add(number, p.type, p.start, cut ? total : p.end, storage::kNoDriveItem,
                                                p.params.value_or(fs::PartitionParams{}), cut ? p.end : 0);
        if (!index) return std::nullopt;
        const storage::DriveItemId added = drives.tree.addPartitionItem(n, p.type, item);
        drives.diskTable.setTreeItem(number, *index, added);
        return added;
    };
}

PartitionRecorder::PartitionRecorder(std::vector<KnownPartition> known, std::uint32_t counted, std::uint32_t limit,
                                     const PartitionSearchDisk& disk, PartitionParamsFn params, PartitionSink sink)
    : disk_(disk),
      params_(std::move(params)),
      sink_(std::move(sink)),
      counter_(counted),
      limit_(limit),
      known_(std::move(known)) {
    workOutKnownParams();
}

void PartitionRecorder::workOutKnownParams() {
    // The thorough scan tells a known partition's own structures by them.
    for (auto& p : known_)
        if (const fs::Driver* driver = fs::driverNamed(p.type); !p.params && driver && driver->partitionSearchNeedsParams())
            p.params = paramsOf(p.type, p.start, p.end);
}

std::optional<fs::PartitionParams> PartitionRecorder::paramsOf(const std::string& type, std::uint64_t start,
                                                               std::uint64_t end) const {
    if (!params_) return std::nullopt;
    return params_(type, start, end);
}

bool PartitionRecorder::isKnown(const std::string& type, std::uint64_t start, std::uint64_t end, bool slack) const {
    const fs::Driver* driver = fs::driverNamed(type);
    const std::uint64_t allowed = slack && driver ? driver->endSlack() : 0;
    return std::any_of(known_.begin(), known_.end(), [&](const KnownPartition& p) {
        if (p.type != type || p.start != start) return false;
        if (endMatches(p, end)) return true;
        return distance(p.end, end) < allowed;
    });
}

bool PartitionRecorder::isBackupOfKnown(const std::string& type, ByteSpan bootSector, std::uint64_t start,
                                        std::uint64_t size) const {
    const fs::Driver* driver = fs::driverNamed(type);
    if (!driver) return false;
    return std::any_of(known_.begin(), known_.end(), [&](const KnownPartition& p) {
        return driver->isBootCopyOf(bootSector, start, size, fileSystemKind(p.type), p.start,
                                    p.params ? &*p.params : nullptr);
    });
}

bool PartitionRecorder::anyKnown(const std::string& typePrefix,
                                 const std::function<bool(const KnownPartition&)>& test) const {
    return std::any_of(known_.begin(), known_.end(),
                       [&](const KnownPartition& p) { return p.type.starts_with(typePrefix) && test(p); });
}

bool PartitionRecorder::insideKnown(const std::string& typePrefix, std::uint64_t sector) const {
    return anyKnown(typePrefix, [sector](const KnownPartition& p) { return p.start <= sector && sector < p.end; });
}

std::optional<std::uint64_t> PartitionRecorder::endOfKnownAt(std::uint64_t start) const {
    for (const auto& p : known_)
        if (p.start == start) return p.end;
    return std::nullopt;
}

bool PartitionRecorder::record(const std::string& type, std::uint64_t start, std::uint64_t end,
                               std::optional<fs::PartitionParams> params) {
    if (full()) return false;
    KnownPartition p{type, start, end, std::move(params), true};
    const std::uint32_t number = counter_ + 1;
    const auto item = sink_(number, p);
    if (!item) return false;
    counter_ = number;
    found_.push_back({number, type, start, end, *item});
    known_.push_back(std::move(p));
    return true;
}

}  // namespace salvage::search::partitions
