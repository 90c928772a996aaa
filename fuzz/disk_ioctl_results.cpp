// The Windows disk and volume query answers parsed from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/disk_ioctl_results.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const salvage::ByteSpan bytes(data, size);
    (void)salvage::platform::parseDriveGeometryEx(bytes);
    (void)salvage::platform::parseLengthInfo(bytes);
    if (auto d = salvage::platform::parseStorageDeviceDescriptor(bytes))
        (void)salvage::platform::storageBusName(d->busType);
    (void)salvage::platform::parseVolumeDiskExtents(bytes);
    return 0;
}
