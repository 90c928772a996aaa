#include "storage/device.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/bytes.h"
#include "storage/sector_size_detection.h"

namespace salvage::storage {

namespace {

// A device or image file read through the platform's BlockFile.
class FileDevice final : public Device {
public:
    FileDevice(platform::DeviceHandle file, std::string devicePath, std::uint32_t sectorSize)
        : Device(std::move(devicePath), sectorSize, file->size()), file_(std::move(file)) {}

    const std::string& filePath() const override { return file_->path(); }

    DataUnits dataFrom(std::uint64_t first) const override {
        if (first > std::numeric_limits<std::uint64_t>::max() / kSectorSize) return {first, UINT64_MAX};
        const platform::BlockFile::DataStretch data = file_->dataFrom(first * kSectorSize);
        const std::uint64_t start = std::max(first, data.start / kSectorSize);
        return {start, std::max(start, (data.end + kSectorSize - 1) / kSectorSize)};
    }

protected:
    std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
        const platform::BlockRead got = file_->readAt(offset, buffer, length);
        if (got.failed()) {
            error = got.error;
            return -1;
        }
        return static_cast<std::int64_t>(got.bytes);
    }

private:
    platform::DeviceHandle file_;
};

// A disk or volume has the sector size the system gives it; an image file
// the one its own structures show.
std::uint32_t ownSectorSize(const platform::BlockFile& file) {
    if (file.isBlockDevice()) return file.logicalSectorSize();
    const SectorRead read = [&file](std::uint64_t n, std::span<std::uint8_t, kSectorSize> s) {
        const platform::BlockRead got = file.readAt(n * kSectorSize, s.data(), s.size());
        return !got.failed() && got.bytes == s.size();
    };
    return detectSectorSize(read, file.size() / kSectorSize);
}

}  // namespace

Device::Device(std::string devicePath, std::uint32_t sectorSize, std::uint64_t size)
    : devicePath_(std::move(devicePath)), sectorSize_(sectorSize), size_(size) {}

DevicePtr Device::open(const platform::DeviceRegistry& registry, const std::string& devicePath, Error* error) {
    const auto file = registry.resolve(devicePath);
    if (!file) {
        report(error, Error{ErrorKind::NotFound, kNoSector, "no disk is known as " + devicePath});
        return nullptr;
    }
    auto handle = platform::BlockFile::open(*file, error);
    if (!handle) return nullptr;
    return fromHandle(std::move(handle), devicePath, registry.sectorSize());
}

DevicePtr Device::fromHandle(platform::DeviceHandle handle, std::string devicePath, std::uint32_t sectorSize) {
    if (!handle) return nullptr;
    if (!isSupportedSectorSize(sectorSize)) sectorSize = ownSectorSize(*handle);
    return std::make_shared<FileDevice>(std::move(handle), std::move(devicePath), sectorSize);
}

ReadResult Device::readSectors(std::uint64_t first, std::uint32_t count, void* buffer) {
    if (first > std::numeric_limits<std::uint64_t>::max() / kSectorSize)
        return ReadResult{ReadResult::Status::Failed, 0, EOVERFLOW};
    return read(first * kSectorSize, buffer, std::size_t{count} * kSectorSize, true);
}

ReadResult Device::tryReadSectors(std::uint64_t first, std::uint32_t count, void* buffer) {
    if (first > std::numeric_limits<std::uint64_t>::max() / kSectorSize)
        return ReadResult{ReadResult::Status::Failed, 0, EOVERFLOW};
    return read(first * kSectorSize, buffer, std::size_t{count} * kSectorSize, false);
}

ReadResult Device::readBytes(std::uint64_t offset, void* buffer, std::size_t length) {
    return read(offset, buffer, length, true);
}

void Device::setKnownUnreadable(std::vector<UnreadableRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const UnreadableRange& a, const UnreadableRange& b) { return a.firstSector < b.firstSector; });
    for (const UnreadableRange& r : ranges) unreadable_.add(r.firstSector, r.count);
    knownUnreadable_ = std::move(ranges);
}

ReadResult Device::read(std::uint64_t offset, void* buffer, std::size_t length, bool recordFailure) {
    if (length > std::numeric_limits<std::uint64_t>::max() - offset ||
        length > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
        return ReadResult{ReadResult::Status::Failed, 0, EOVERFLOW};
    int error = 0;
    std::int64_t got = 0;
    if (!knownUnreadable_.empty() && length > 0) {
        // The first known range that ends after the read's first unit.
        const std::uint64_t first = offset / kSectorSize;
        const std::uint64_t last = (offset + length - 1) / kSectorSize;
        const auto it = std::upper_bound(knownUnreadable_.begin(), knownUnreadable_.end(), first,
                                         [](std::uint64_t s, const UnreadableRange& r) { return s < r.endSector(); });
        // Already recorded, exactly: the units around it that this read
        // asked for are not unreadable.
        if (it != knownUnreadable_.end() && it->firstSector <= last)
            return ReadResult{ReadResult::Status::Failed, 0, EIO};
    }
    got = readAt(offset, buffer, length, error);
    if (got < 0) {
        if (!recordFailure) return ReadResult{ReadResult::Status::Failed, 0, error != 0 ? error : EIO};
        // The units the failed read touched, whole.
        const std::uint64_t first = offset / kSectorSize;
        const std::uint64_t last = (length == 0 ? offset : offset + length - 1) / kSectorSize;
        unreadable_.add(first, last - first + 1);
        return ReadResult{ReadResult::Status::Failed, 0, error != 0 ? error : EIO};
    }
    const auto bytes = static_cast<std::size_t>(got);
    return ReadResult{bytes < length ? ReadResult::Status::Short : ReadResult::Status::Full, bytes, 0};
}

}  // namespace salvage::storage
