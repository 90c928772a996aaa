#include "platform/disk_ioctl_results.h"

namespace salvage::platform {

namespace {

constexpr std::size_t kGeometrySize = 24;  // DISK_GEOMETRY
constexpr std::size_t kDescriptorHeader = 36;
constexpr std::size_t kExtentsHeader = 8;  // count, padded to the extents' alignment
constexpr std::size_t kExtentSize = 24;

// A NUL-terminated string at `offset`, within the first `limit` bytes.
std::string descriptorString(ByteSpan buffer, std::uint32_t offset, std::size_t limit) {
    if (offset == 0 || offset < kDescriptorHeader || offset >= limit) return {};
    std::string text;
    for (std::size_t i = offset; i < limit && buffer[i] != 0; ++i) {
        const auto c = static_cast<char>(buffer[i]);
        // Device strings are ASCII; anything else is a damaged answer.
        text += (buffer[i] >= 0x20 && buffer[i] < 0x7F) ? c : '?';
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<DriveGeometry> parseDriveGeometryEx(ByteSpan buffer) {
    if (!fits(buffer, kGeometrySize, 8)) return std::nullopt;
    const std::uint8_t* p = buffer.data();
    DriveGeometry g;
    g.cylinders = le64(p, 0);
    g.mediaType = le32(p, 8);
    g.tracksPerCylinder = le32(p, 12);
    g.sectorsPerTrack = le32(p, 16);
    g.bytesPerSector = le32(p, 20);
    g.diskSize = le64(p, kGeometrySize);
    return g;
}

std::optional<std::uint64_t> parseLengthInfo(ByteSpan buffer) { return read64(buffer, 0); }

std::optional<StorageDescriptor> parseStorageDeviceDescriptor(ByteSpan buffer) {
    if (buffer.size() < kDescriptorHeader) return std::nullopt;
    const std::uint8_t* p = buffer.data();
    // The descriptor's Size says how much of it there is; a buffer that the
    // call filled only in part holds less.
    const std::size_t size = le32(p, 4);
    if (size < kDescriptorHeader) return std::nullopt;
    const std::size_t limit = size < buffer.size() ? size : buffer.size();
    StorageDescriptor d;
    d.removable = p[10] != 0;
    d.busType = le32(p, 28);
    d.vendor = descriptorString(buffer, le32(p, 12), limit);
    d.product = descriptorString(buffer, le32(p, 16), limit);
    d.revision = descriptorString(buffer, le32(p, 20), limit);
    d.serial = descriptorString(buffer, le32(p, 24), limit);
    return d;
}

std::string storageBusName(std::uint32_t busType) {
    static const char* const kNames[] = {
        "UNKNOWN", "SCSI", "ATAPI", "ATA",   "1394",    "SSA",     "FIBRE",
        "USB",     "RAID", "ISCSI", "SAS",   "SATA",    "SD",      "MMC",
        "VIRTUAL", "FILEBACKEDVIRTUAL", "SPACES", "NVME", "SCM", "UFS",
    };
    if (busType >= std::size(kNames)) return "UNKNOWN";
    return kNames[busType];
}

std::optional<std::vector<DiskExtent>> parseVolumeDiskExtents(ByteSpan buffer) {
    const auto count = read32(buffer, 0);
    if (!count) return std::nullopt;
    // No system has a volume on more disks than it can list; a count beyond
    // what the buffer can hold is a damaged answer.
    if (*count > (buffer.size() - 4) / kExtentSize) return std::nullopt;
    if (*count > 0 && !fits(buffer, kExtentsHeader, std::size_t{*count} * kExtentSize)) return std::nullopt;
    std::vector<DiskExtent> extents;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t at = kExtentsHeader + std::size_t{i} * kExtentSize;
        const std::uint8_t* p = buffer.data();
        extents.push_back({le32(p, at), le64(p, at + 8), le64(p, at + 16)});
    }
    return extents;
}

}  // namespace salvage::platform
