#include "search/basic/folder_by_number.h"

#include "common/scan_progress.h"
#include "fs/driver.h"
#include "fs/record_sink.h"

namespace salvage::search {

std::vector<results::FileRow> listFolderByNumber(const fs::VolumeReader& device, fs::ScanTarget target,
                                                 std::uint64_t self) {
    std::vector<results::FileRow> rows;
    const fs::Driver* driver = fs::driverFor(target.fileSystem);
    if (!driver || driver->listsFoldersFromDisk()) return rows;
    fs::VectorRecordSink sink;
    ScanProgress progress;
    fs::PartitionParams working = target.targetParams;
    fs::BasicScanJob scan(device, target, working, sink, progress);
    driver->scanBasic(scan);
    std::vector<results::EntryRecord> records;
    for (auto& r : sink.entries)
        if (r.parent == self) records.push_back(std::move(r));
    const auto volume = fs::openTargetVolume(device, target);
    if (!volume) return rows;
    fs::FolderRequest request;
    request.records = records;
    request.workingParams = &working;
    volume->listFolder(request, rows);
    return rows;
}

}  // namespace salvage::search
