// Basic Search end to end on a volume held in memory: the partition
// parameters, the scan of the file system the selector names (FAT sweep,
// exFAT directory reader, NTFS MFT scan), the placement of the folders in
// the results tree, the naming and file list of every folder, and what a
// save walks: the count phase over the checked tree and, for every listed
// file, the volume's account of where its data lies (FAT chains, exFAT
// clusters, NTFS run lists), read into a null sink. The input is a sparse
// image (sparse_image.h) of the volume.

#include "search/basic/basic_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/save_scan.h"
#include "platform/device_registry.h"
#include "save/save_engine.h"
#include "search/basic/folder_contents.h"
#include "sparse_image.h"
#include "storage/sector_reader.h"
#include "volume_target.h"

namespace {

using namespace salvage;

// Bounds the sink's reads: a listed size is only what the entry claims.
constexpr std::uint64_t kSinkSectorsPerFile = 256;

void readIntoNullSink(const fs::Volume& volume, const fs::FileData& data) {
    std::uint8_t buffer[64 * 512];
    std::uint64_t left = kSinkSectorsPerFile;
    for (const fs::DataExtent& e : data.extents) {
        if (e.sparse) continue;
        for (std::uint64_t done = 0; done < e.sectorCount && left > 0;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>({64, e.sectorCount - done, left}));
            if (!volume.read(e.firstSector + done, n, buffer)) break;
            done += n;
            left -= n;
        }
        if (left == 0) break;
    }
}

void walkFileData(const fs::Volume& volume, results::FileEntry entry) {
    if (volume.completeEntry(entry) == fs::EntryCompletion::Unreadable) return;
    if (auto data = volume.fileData(entry)) {
        (void)volume.dataOverwritten(*data);
        readIntoNullSink(volume, *data);
    }
    (void)volume.entryOverwritten(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = fuzz::parseSparseImage(data, size);
    if (!image) return 0;
    platform::DeviceRegistry registry{"/nonexistent", "/nonexistent", false};
    storage::SectorReader reader{registry};
    reader.setSharedDevice(image->device);

    search::BasicSearchState state;
    search::startBasicScan(state, fuzz::volumeSelection(image->selector, image->sectors, image->device->devicePath()));
    if (!search::runBasicScan(reader, state)) return 0;

    // Every folder named and listed, as opening each one in turn does.
    search::nameAllFolders(reader, state);
    std::vector<results::FileRow> files;
    std::deque<results::TreeItem> folders;
    if (const results::TreeItem root = state.records.tree.firstItem(); root != results::kNoItem) {
        folders.push_back(root);
        state.records.tree.setCheckState(root, results::CheckState::Checked);
    }
    while (!folders.empty()) {
        const results::TreeItem item = folders.front();
        folders.pop_front();
        for (results::TreeItem child : state.records.tree.children(item)) folders.push_back(child);
        search::FolderContents contents = search::listFolderContents(reader, state, item);
        for (results::FileRow& row : contents.rows) {
            if (!row.isFolder()) files.push_back(std::move(row));
        }
    }

    save::SaveScan scan = app::saveScanOf(reader, state);
    if (!scan.volume) return 0;
    for (const results::FileRow& row : files) walkFileData(*scan.volume, row.entry);

    save::SaveSession session;
    session.destinationRoot = "/nonexistent-destination";
    save::FixedPrompts prompts;
    save::SaveEngine engine(session, prompts, scan);
    engine.countTreeSelection();
    return 0;
}
