#include "save/file_data_reader.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace salvage::save {

namespace {

// The unit of a preview's reads: 64 sectors.
constexpr std::size_t kHeadUnitBytes = 64 * kSectorSize;

}  // namespace

EntryData entryData(const fs::Volume& volume, const results::FileEntry& entry) {
    EntryData out;
    out.data = entry.signatureData.empty() ? volume.fileData(entry) : fs::signatureFileData(entry);
    // Nothing past the volume's end belongs to the file, whatever its entry
    // or run list says: a damaged size or run would otherwise be read out
    // as gigabytes of the disk beyond, or of zeros past the device's end.
    if (out.data)
        if (const auto end = volume.dataEndSector())
            out.cutAtVolumeEnd = fs::cutDataAt(*out.data, *end) && fs::coveredBytes(*out.data) < entry.size;
    return out;
}

FileDataReader::FileDataReader(const fs::Volume& source, const fs::FileData& data, std::uint64_t size)
    : source_(source), data_(data), size_(size) {}

bool FileDataReader::atEnd() {
    if (data_.resident) return residentGiven_;
    if (position_ >= size_) return true;
    while (extent_ < data_.extents.size() && doneInExtent_ >= data_.extents[extent_].sectorCount) {
        ++extent_;
        doneInExtent_ = 0;
    }
    return extent_ >= data_.extents.size();
}

FileDataReader::Step FileDataReader::next(std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& piece) {
    piece = {};
    if (atEnd()) return Step::End;
    if (data_.resident) {
        // Resident bytes come in one piece, in place (also none at all).
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size_, data_.residentBytes.size()));
        piece = std::span<const std::uint8_t>(data_.residentBytes.data(), length);
        position_ = length;
        residentGiven_ = true;
        return Step::Data;
    }
    const std::uint64_t unit = std::max<std::size_t>(buffer.size() / kSectorSize, 1);
    const fs::DataExtent& extent = data_.extents[extent_];
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(unit, extent.sectorCount - doneInExtent_));
    const std::size_t bytes = std::size_t{count} * kSectorSize;
    // A read that ends early at the end of the device leaves the rest of the
    // buffer as it was: zeros, not the last unit.
    std::memset(buffer.data(), 0, bytes);
    if (!extent.sparse) {
        const std::uint64_t sector = extent.firstSector + doneInExtent_;
        if (!source_.read(sector, count, buffer.data())) {
            failedSector_ = sector;
            return Step::ReadFailed;
        }
    }
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, size_ - position_));
    piece = std::span<const std::uint8_t>(buffer.data(), length);
    position_ += length;
    doneInExtent_ += count;
    return Step::Data;
}

FileHead readFileHead(const fs::Volume& volume, const results::FileEntry& entry, std::size_t maxBytes,
                      const std::atomic<bool>* cancel) {
    FileHead head;
    const EntryData where = entryData(volume, entry);
    if (!where.data) return head;
    head.cutAtVolumeEnd = where.cutAtVolumeEnd;
    const std::uint64_t wanted = std::min<std::uint64_t>(entry.size, maxBytes);
    head.bytes.reserve(static_cast<std::size_t>(wanted));
    FileDataReader reader(volume, *where.data, wanted);
    std::vector<std::uint8_t> buffer(kHeadUnitBytes);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            head.status = FileHead::Status::Cancelled;
            return head;
        }
        std::span<const std::uint8_t> piece;
        switch (reader.next(buffer, piece)) {
            case FileDataReader::Step::Data:
                head.bytes.insert(head.bytes.end(), piece.begin(), piece.end());
                continue;
            case FileDataReader::Step::ReadFailed:
                head.status = FileHead::Status::ReadFailed;
                head.failedSector = reader.failedSector();
                return head;
            case FileDataReader::Step::End:
                head.status = head.bytes.size() < wanted ? FileHead::Status::DataEnds : FileHead::Status::Read;
                return head;
        }
    }
}

}  // namespace salvage::save
