/*
 * Asks Windows about an open disk or volume and hands the raw answer to a parser. Each query
 * function gives ask() its control code and a first buffer size, and ask() repeats the call with a
 * larger buffer until the answer fits. An empty result means that the system refused or that the
 * parser found nothing usable. The handle stays the caller's, and nothing is kept between calls.
 */
#include "platform/win32/win32_disk_queries.h"

#include <winioctl.h>

namespace salvage::platform::win32 {

namespace {

// The answer of one query, as many bytes as the system wrote; a buffer that
// is too small is grown up to 64 KiB.
std::optional<std::vector<std::uint8_t>> ask(HANDLE handle, DWORD code, const void* in, DWORD inSize,
                                             DWORD firstSize) {
    std::vector<std::uint8_t> buffer(firstSize);
    for (;;) {
        DWORD written = 0;
        if (::DeviceIoControl(handle, code, const_cast<void*>(in), inSize, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &written, nullptr)) {
            // Cut to the bytes written, so a parser does not take leftover zeros for part of the
            // answer.
            buffer.resize(written);
            return buffer;
        }
        const DWORD error = ::GetLastError();
        // Only the two "too small" errors lead to another try. Doubling from 256 reaches 65536
        // after eight steps, and a failure at that size is final.
        if ((error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_MORE_DATA) || buffer.size() >= 65536)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::optional<DriveGeometry> queryGeometry(HANDLE device) {
    auto bytes = ask(device, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, 256);
    return bytes ? parseDriveGeometryEx(*bytes) : std::nullopt;
}

std::optional<std::uint64_t> queryLength(HANDLE device) {
    auto bytes = ask(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, 8);
    return bytes ? parseLengthInfo(*bytes) : std::nullopt;
}

std::optional<StorageDescriptor> queryStorageDescriptor(HANDLE device) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    auto bytes = ask(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, 1024);
    return bytes ? parseStorageDeviceDescriptor(*bytes) : std::nullopt;
}

std::optional<std::vector<DiskExtent>> queryVolumeExtents(HANDLE volume) {
    auto bytes = ask(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, 256);
    return bytes ? parseVolumeDiskExtents(*bytes) : std::nullopt;
}

}  // namespace salvage::platform::win32
