// How well the files of a directory sector fit a cluster geometry, read
// from the input as a device: the input's first sector is the directory
// sector, its next two bytes the geometry's cluster 0 and cluster size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/volume_reader.h"
#include "search/deep/orphan_assignment.h"
#include "storage/memory_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 514) return 0;
    using namespace salvage;
    const search::deep::ClusterGeometry geometry{data[512], std::uint64_t{1} << (data[513] % 8)};
    const fs::VolumeReader device{storage::MemoryDevice::make(std::vector<std::uint8_t>(data, data + size))};
    (void)search::deep::orphanFitScore(device, std::span<const std::uint8_t>(data, 512), geometry);
    return 0;
}
