#include "fs/ntfs/mft_run_list.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "common/bytes.h"
#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/run_list.h"

namespace salvage::fs::ntfs {
namespace {

// The run list of the MFT's unnamed non-resident data attribute sits right
// after its 64-byte header.
constexpr std::size_t kMftDataRunList = 64;
// Attribute-list entries: type at 0, entry length at 4, record number at 16.
constexpr std::size_t kListEntryLength = 4;
constexpr std::size_t kListEntryRecord = 16;
constexpr std::size_t kListEntryMinimum = 20;
// Room for a non-resident attribute list.
constexpr std::uint64_t kMaxAttributeListBytes = 1 << 20;

// One record of `sectors` sectors.
class Record {
public:
    explicit Record(std::uint32_t sectors) : size_(std::size_t{sectors} * kSectorSize) {}
    std::span<std::uint8_t> bytes() { return std::span(bytes_.data(), size_); }
    operator ByteSpan() const { return ByteSpan(bytes_.data(), size_); }
    std::uint32_t sectors() const { return static_cast<std::uint32_t>(size_ / kSectorSize); }

private:
    std::array<std::uint8_t, kMaxRecordSize> bytes_{};
    std::size_t size_;
};

bool readRecord(const VolumeReader& volume, std::uint64_t sector, Record& record) {
    std::fill(record.bytes().begin(), record.bytes().end(), std::uint8_t{0});
    return volume.read(sector, record.sectors(), record.bytes().data()) && applyFixups(record.bytes());
}

// Sector of a cluster, or nullopt when it would not fit in 64 bits.
std::optional<std::uint64_t> clusterSector(std::uint64_t cluster0Start, std::uint64_t cluster, std::uint32_t spc) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    if (spc != 0 && cluster > (kMax - cluster0Start) / spc) return std::nullopt;
    return cluster0Start + cluster * spc;
}

// Appends the runs of the first data attribute of `record`; false when it has none.
bool appendDataRuns(ByteSpan record, std::uint64_t cluster0Start, std::uint32_t spc, MftRunList& list) {
    const auto data = findAttribute(record, kAttrData);
    if (!data) return false;
    for (const FileRun& run : decodeRuns(record, data->offset + kMftDataRunList, record.size())) {
        if (spc != 0 && run.length > std::numeric_limits<std::uint64_t>::max() / spc) break;
        MftRun mftRun{0, run.length * spc};
        if (!run.sparse) {
            const auto sector = clusterSector(cluster0Start, run.start, spc);
            if (!sector) break;
            mftRun.startSector = *sector;
        }
        list.append(mftRun);
    }
    return true;
}

void collectDataRecords(ByteSpan entries, std::vector<std::uint32_t>& numbers) {
    std::size_t pos = 0;
    while (fits(entries, pos, kListEntryMinimum)) {
        const std::uint32_t type = le32(entries.data(), pos);
        const std::uint16_t length = le16(entries.data(), pos + kListEntryLength);
        if (type == 0 || type == 0xFFFFFFFF || length == 0) break;
        if (type == kAttrData) numbers.push_back(le32(entries.data(), pos + kListEntryRecord));
        pos += length;
    }
}

// The attribute-list entries of record 0, resident or read from their runs.
std::vector<std::uint8_t> attributeListBytes(const VolumeReader& volume, ByteSpan record, const AttributeView& list,
                                             std::uint64_t cluster0Start, std::uint32_t spc) {
    constexpr std::size_t kResidentValue = 24;
    const auto valueOffset = read16(record, list.offset + 20);
    if (valueOffset && *valueOffset == kResidentValue) {
        const std::size_t begin = list.offset + kResidentValue;
        const std::size_t valueLength = read32(record, list.offset + 16).value_or(0);
        const std::size_t end = std::min({begin + valueLength, list.offset + list.length, record.size()});
        if (begin >= end) return {};
        return {record.begin() + static_cast<std::ptrdiff_t>(begin), record.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    std::vector<FileRun> runs;
    if (!decodeRunList(record, list.offset, runs)) return {};
    std::vector<std::uint8_t> bytes;
    for (const FileRun& run : runs) {
        if (run.sparse) continue;
        const auto first = clusterSector(cluster0Start, run.start, spc);
        if (!first) break;
        const std::uint64_t room = (kMaxAttributeListBytes - bytes.size()) / kSectorSize;
        if (room == 0) break;
        const std::uint64_t runSectors =
            spc != 0 && run.length > std::numeric_limits<std::uint64_t>::max() / spc ? room : run.length * spc;
        const auto count = static_cast<std::uint32_t>(std::min(runSectors, room));
        if (count == 0) continue;
        // The run in one read; sectors past the end of the device read as
        // zeros. Only when that read fails is the run read sector by sector,
        // keeping what lies before the sector that cannot be read.
        const std::size_t at = bytes.size();
        bytes.resize(at + std::size_t{count} * kSectorSize, 0);
        if (volume.read(*first, count, bytes.data() + at)) continue;
        bytes.resize(at);
        std::array<std::uint8_t, kSectorSize> sector{};
        for (std::uint32_t s = 0; s < count; ++s) {
            sector.fill(0);
            if (!volume.read(*first + s, 1, sector.data())) return bytes;
            bytes.insert(bytes.end(), sector.begin(), sector.end());
        }
    }
    return bytes;
}

}  // namespace

void MftRunList::clear() {
    runs_.clear();
    ends_.clear();
}

void MftRunList::append(const MftRun& run) {
    runs_.push_back(run);
    ends_.push_back(totalSectors() + run.lengthSectors);
}

std::uint64_t MftRunList::mftRecordSector(std::uint64_t number) const {
    if (number > std::numeric_limits<std::uint64_t>::max() / recordSectors_) return 0;
    const std::uint64_t n = recordSectors_ * number;
    const auto it = std::upper_bound(ends_.begin(), ends_.end(), n);
    if (it == ends_.end()) return 0;
    const auto i = static_cast<std::size_t>(it - ends_.begin());
    const std::uint64_t before = i == 0 ? 0 : ends_[i - 1];
    if (runs_[i].startSector == 0) return 0;
    return runs_[i].startSector + (n - before);
}

bool buildMftRunList(const VolumeReader& volume, std::uint64_t cluster0Start, std::uint64_t mftStart, std::uint32_t spc,
                     MftRunList& list, std::uint32_t recordSectors) {
    list.clear();
    list.setRecordSectors(recordSectors);
    Record record0(list.recordSectors());
    if (!readRecord(volume, mftStart, record0)) return false;
    appendDataRuns(record0, cluster0Start, spc, list);

    std::vector<std::uint32_t> numbers;
    if (const auto attrList = findAttribute(record0, kAttrAttributeList)) {
        const auto entries = attributeListBytes(volume, record0, *attrList, cluster0Start, spc);
        collectDataRecords(entries, numbers);
    }
    if (numbers.empty()) return true;

    // The data attribute is spread over the records the list names; each
    // record's run list starts from an absolute cluster again.
    const MftRunList fromRecord0 = list;
    list.clear();
    std::unordered_set<std::uint32_t> seen;
    bool first = true;
    Record record(list.recordSectors());
    for (const std::uint32_t number : numbers) {
        if (!seen.insert(number).second) continue;
        std::uint64_t sector = first ? mftStart + std::uint64_t{list.recordSectors()} * number : list.mftRecordSector(number);
        if (sector == 0) sector = fromRecord0.mftRecordSector(number);
        first = false;
        if (sector == 0 || !readRecord(volume, sector, record) || !hasFileSignature(record)) continue;
        appendDataRuns(record, cluster0Start, spc, list);
    }
    return true;
}

}  // namespace salvage::fs::ntfs
