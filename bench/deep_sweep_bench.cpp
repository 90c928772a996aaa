// The Deep Search sweeps alone, without the rebuild, against a plain read
// of the same range through the same device, both from the page cache:
//   SALVAGE_BENCH_IMAGE=IMG SALVAGE_BENCH_FS=NTFS|exFAT|FAT32 build/bin/deep_sweep_bench
// The ratio of the two wall times is the sweep's cost over the read itself.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs/volume_reader.h"
#include "platform/device_registry.h"
#include "search/deep/deep_search.h"
#include "search/deep/exfat_deep.h"
#include "search/deep/fat_deep_sweep.h"
#include "search/deep/ntfs_deep.h"
#include "storage/sector_reader.h"

namespace {

using namespace salvage;

struct Source {
    platform::DeviceRegistry registry{"/nonexistent", "/dev", false};
    storage::SectorReader reader{registry};
    std::string devicePath;
    fs::VolumeReader volume;
    std::uint64_t sectors = 0;
    FileSystemKind kind = FileSystemKind::Unknown;

    Source() {
        const char* image = std::getenv("SALVAGE_BENCH_IMAGE");
        const char* fs = std::getenv("SALVAGE_BENCH_FS");
        if (!image || !fs) return;
        Error error;
        const int disk = registry.attachImage(image, &error);
        if (disk < 0) return;
        devicePath = storage::physicalDrivePath(disk);
        volume = fs::VolumeReader{reader.openDevice(devicePath)};
        sectors = volume.device() ? volume.device()->size() / 512 : 0;
        kind = fileSystemKind(fs);
    }
    fs::ScanTarget target() const {
        fs::ScanTarget t;
        t.fileSystem = kind;
        t.searchMode = SearchMode::Deep;
        t.endSector = sectors;
        t.partitionEnd = sectors;
        t.byteLimit = sectors * 512;
        t.devicePath = devicePath;
        return t;
    }
};

Source& source() {
    static Source s;
    return s;
}

void PlainRead(benchmark::State& st) {
    auto& s = source();
    if (s.sectors == 0) return st.SkipWithError("set SALVAGE_BENCH_IMAGE and SALVAGE_BENCH_FS");
    std::vector<std::uint8_t> buffer(2048 * 512);
    for (auto _ : st)
        for (std::uint64_t pos = 0; pos < s.sectors; pos += 2048)
            benchmark::DoNotOptimize(s.volume.readCounted(pos, 2048, buffer.data()));
}

void Sweep(benchmark::State& st) {
    auto& s = source();
    if (s.sectors == 0) return st.SkipWithError("set SALVAGE_BENCH_IMAGE and SALVAGE_BENCH_FS");
    const fs::ScanTarget t = s.target();
    const fs::PartitionParams working;
    for (auto _ : st) {
        search::DeepSearchState state;
        search::startDeepScan(state, t);
        if (s.kind == FileSystemKind::Ntfs) {
            search::deep::sweepNtfs(s.volume, state, {s.kind, false}, t, working);
        } else if (s.kind == FileSystemKind::Exfat) {
            fs::PartitionParams exfat;
            exfat.SPC = 1;
            search::deep::sweepExfat(s.volume, state, t, exfat);
        } else {
            search::deep::sweepFat(s.volume, state, t, working);
        }
        benchmark::DoNotOptimize(state.progress.fileCount.load());
    }
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Sweep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
