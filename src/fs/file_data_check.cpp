#include "fs/file_data_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace salvage::fs {

namespace {

// A file's bytes over its data runs. Offsets map to the run that holds them
// through the runs' starting offsets; whole sectors are read through the
// volume, straight into the caller's buffer where the request is whole
// sectors, else through one scratch sector.
class FileDataSource final : public formats::ByteSource {
public:
    FileDataSource(const Volume& volume, const FileData& data, const std::function<bool()>& cancelled)
        : volume_(volume), data_(data), cancelled_(cancelled) {
        starts_.reserve(data.extents.size() + 1);
        std::uint64_t at = 0;
        for (const DataExtent& e : data.extents) {
            starts_.push_back(at);
            at += std::min(e.sectorCount, (UINT64_MAX - at) / kSectorSize) * kSectorSize;
        }
        starts_.push_back(at);
    }

    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        if (cancelled_ && cancelled_()) return 0;
        std::size_t done = 0;
        while (done < size) {
            const std::uint64_t at = offset + done;
            if (at >= starts_.back()) break;
            // The last run starting at or before `at`.
            const auto it = std::upper_bound(starts_.begin(), starts_.end() - 1, at) - 1;
            const auto index = static_cast<std::size_t>(it - starts_.begin());
            const DataExtent& e = data_.extents[index];
            const std::uint64_t inRun = at - *it;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, starts_[index + 1] - at));
            if (e.sparse) {
                std::memset(out + done, 0, n);
            } else if (!readRun(e.firstSector, inRun, out + done, n)) {
                break;
            }
            done += n;
        }
        return done;
    }

private:
    // `n` bytes from byte `inRun` of the run starting at `firstSector`.
    bool readRun(std::uint64_t firstSector, std::uint64_t inRun, std::uint8_t* out, std::size_t n) {
        std::uint64_t sector = firstSector + inRun / kSectorSize;
        std::size_t skip = static_cast<std::size_t>(inRun % kSectorSize);
        std::size_t done = 0;
        while (done < n) {
            if (skip == 0 && n - done >= kSectorSize) {
                // Whole sectors, in reads of at most kMaxSectors.
                const auto count =
                    static_cast<std::uint32_t>(std::min<std::size_t>((n - done) / kSectorSize, kMaxSectors));
                const std::size_t bytes = std::size_t{count} * kSectorSize;
                // A read that ends at the end of the device leaves zeros, as
                // the save engine writes them.
                std::memset(out + done, 0, bytes);
                if (!volume_.read(sector, count, out + done)) return false;
                sector += count;
                done += bytes;
                continue;
            }
            scratch_.fill(0);
            if (!volume_.read(sector, 1, scratch_.data())) return false;
            const std::size_t take = std::min(kSectorSize - skip, n - done);
            std::memcpy(out + done, scratch_.data() + skip, take);
            done += take;
            skip = 0;
            ++sector;
        }
        return true;
    }

    static constexpr std::size_t kMaxSectors = 256;

    const Volume& volume_;
    const FileData& data_;
    const std::function<bool()>& cancelled_;
    std::vector<std::uint64_t> starts_;  // byte offset of each run in the file, then the end
    std::array<std::uint8_t, kSectorSize> scratch_{};
};

}  // namespace

formats::FileCheck checkFileData(const Volume& volume, const FileData& data, std::uint64_t size,
                                 std::string_view fileName, const std::function<bool()>& cancelled) {
    if (!formats::checksFileName(fileName)) return formats::FileCheck::Unchecked;
    if (data.resident) {
        formats::MemoryByteSource source(data.residentBytes);
        return formats::checkFileBytes(fileName, source, size);
    }
    FileDataSource source(volume, data, cancelled);
    return formats::checkFileBytes(fileName, source, size);
}

formats::FileCheck checkEntryData(const Volume& volume, const results::FileEntry& entry,
                                  const std::function<bool()>& cancelled) {
    if (entry.folder || !formats::checksFileName(entry.name)) return formats::FileCheck::Unchecked;
    if (entry.size == 0) return formats::FileCheck::Unchecked;
    std::optional<FileData> data = entry.signatureData.empty() ? volume.fileData(entry) : signatureFileData(entry);
    if (!data) return formats::FileCheck::Damaged;
    // As the save engine writes it: nothing past the volume's end.
    if (const auto end = volume.dataEndSector()) cutDataAt(*data, *end);
    return checkFileData(volume, *data, entry.size, entry.name, cancelled);
}

}  // namespace salvage::fs
