// The exFAT directory reader on a whole volume: the Basic Search scan from
// the boot sector's geometry (or the geometry it recovers from the root's
// entries when the boot sector is unusable), the file list of every folder
// found, and a Deep Search read of one directory. The input is a sparse
// image (sparse_image.h) of the volume; the flags byte picks the sector the
// Deep Search read starts at (flags × 8).

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fs/boot_params.h"
#include "fs/exfat/exfat_folder_list.h"
#include "fs/exfat/exfat_reader.h"
#include "fs/record_sink.h"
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
    const fs::VolumeReader volume{image->device};

    fs::ScanTarget target = fuzz::volumeTarget(2, image->sectors, image->device->devicePath());
    fs::PartitionParams working;
    bool unusable = false;
    fs::ParamsJob job(reader, target, working, unusable);
    fs::computePartitionParameters(job);
    target.targetParams = working;

    fs::VectorRecordSink sink;
    ScanProgress progress;
    fs::exfat::FoundFileList found;
    const fs::exfat::GeometryFound store = [&](const fs::exfat::ExfatGeometry& g) {
        g.storeInto(working);
        g.storeInto(target.targetParams);
    };
    fs::exfat::scanExfatBasic(volume, target, sink, progress, store, &found);

    std::map<std::uint64_t, std::vector<results::EntryRecord>> byParent;
    for (const auto& e : sink.entries) byParent[e.parent].push_back(e);
    std::vector<results::FileRow> rows;
    for (const auto& [parent, records] : byParent) fs::exfat::listExfatFolder(records, rows);

    fs::VectorRecordSink deepSink;
    fs::exfat::ExfatReader deep(volume, fs::exfat::ExfatGeometry::from(target, unusable), deepSink);
    deep.readExfatDirectory(std::uint64_t{image->flags} * 8, 0, 0, true);
    (void)deep.findNextUsedFatCell();
    return 0;
}
