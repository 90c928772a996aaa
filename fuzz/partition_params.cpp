// The partition parameters of a volume from its boot sector, and for FAT
// the geometry worked out from directory clusters when the boot sector is
// unusable. The input is a sparse image (sparse_image.h) whose selector
// names the file system the volume is read as.

#include <cstddef>
#include <cstdint>

#include "common/file_system_kind.h"
#include "fs/boot_params.h"
#include "fs/params_checks.h"
#include "platform/device_registry.h"
#include "sparse_image.h"
#include "storage/sector_reader.h"
#include "volume_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    const auto image = fuzz::parseSparseImage(data, size);
    if (!image) return 0;
    platform::DeviceRegistry registry{"/nonexistent", "/nonexistent", false};
    storage::SectorReader reader{registry};
    reader.setSharedDevice(image->device);

    fs::ScanTarget target = fuzz::volumeTarget(image->selector, image->sectors, image->device->devicePath());
    const FileSystemKind kind = fuzz::fileSystemFor(image->selector);
    fs::PartitionParams working;
    bool unusable = false;
    fs::ParamsJob job(reader, target, working, unusable);
    ScanProgress progress;
    job.progress = &progress;
    bool ok = fs::computePartitionParameters(job);
    if (!ok && (kind == FileSystemKind::Fat16 || kind == FileSystemKind::Fat32)) ok = fs::estimateFatParameters(job);
    if (ok) (void)fs::usableParams(kind, working);
    return 0;
}
