// Saving and loading a scanning log of one million NTFS entry records, the
// size of a Deep Search of a large NTFS volume.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "results/place_folder.h"
#include "scanlog/scan_log_loader.h"
#include "scanlog/scan_log_writer.h"

namespace {

using namespace salvage;

constexpr std::uint64_t kEntries = 1'000'000;
constexpr std::uint64_t kFolders = 10'000;

scanlog::ScanLogState benchState() {
    scanlog::ScanLogState s;
    s.screen = scanlog::kDeepScreen;
    s.selectionKind = "part";
    s.drive.diskIdentity = "Disk||1.00 TB||2147483648||0";
    s.target.fileSystem = FileSystemKind::Ntfs;
    s.target.searchMode = SearchMode::Deep;
    s.targetFileSystem = FileSystemKind::Ntfs;
    return s;
}

void fill(results::ScanRecords& r, const scanlog::ScanLogState& s) {
    results::PlaceOptions o;
    o.fileSystem = FileSystemKind::Ntfs;
    o.deepSearch = true;
    results::TreeItem parent = results::kNoItem;
    for (std::uint64_t i = 0; i < kFolders; ++i) {
        results::DirRecord d;
        d.Name = "Folder " + std::to_string(i);
        d.self = 100 + i;
        d.parent = i % 10 == 0 ? 5 : 99 + i;
        // Chains of ten folders under the root.
        const auto item = results::placeFolder(r, o, i % 10 == 0 ? results::kNoItem : parent, d);
        parent = item;
    }
    for (std::uint64_t i = 0; i < kEntries; ++i) {
        results::EntryRecord e;
        e.parent = 100 + i % kFolders;
        e.sector = 1'000'000 + 2 * i;
        e.name = "file_" + std::to_string(i) + ".jpg";
        e.size = 1000 + i;
        e.modified = FileTime::windowsTime(133000000000000000);
        r.entries.add(std::move(e));
    }
    r.entries.sortEntryVector();
    (void)s;
}

std::string logPath() { return (std::filesystem::temp_directory_path() / "salvage_scanlog_bench.kvl").string(); }

void BM_SaveMillionEntries(benchmark::State& state) {
    const auto s = benchState();
    results::ScanRecords r;
    fill(r, s);
    for (auto _ : state) {
        const auto result = scanlog::saveScanLog(logPath(), s, r);
        if (!result.ok()) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(logPath()));
}
BENCHMARK(BM_SaveMillionEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMillionEntries(benchmark::State& state) {
    const auto s = benchState();
    {
        results::ScanRecords r;
        fill(r, s);
        if (!scanlog::saveScanLog(logPath(), s, r).ok()) state.SkipWithError("save failed");
    }
    scanlog::LoadOptions options;
    options.screen = scanlog::kDeepScreen;
    for (auto _ : state) {
        const auto loaded = scanlog::loadScanLog(logPath(), options);
        if (!loaded.loaded() || loaded.records->entries.size() != kEntries) state.SkipWithError("load failed");
    }
    std::remove(logPath().c_str());
}
BENCHMARK(BM_LoadMillionEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
