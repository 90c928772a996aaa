#pragma once
// The results of a Basic or Deep Search as one ScanResults: a FAT folder's
// files are those its file list shows, read again from its directory on the
// disk; exFAT and NTFS files are the file records the scan kept.

#include "results/scan_results.h"
#include "search/basic/basic_search.h"
#include "storage/sector_reader.h"

namespace salvage::search {

class BasicScanResults final : public results::ScanResults {
public:
    // `reader` and `state` must outlive this.
    BasicScanResults(storage::SectorReader& reader, BasicSearchState& state) : reader_(reader), state_(state) {}

    const results::ResultsTree& tree() const override { return state_.records.tree; }
    std::vector<results::FileRow> folderRows(results::TreeItem item) override;
    std::vector<results::FolderFile> folderFiles(results::TreeItem item) override;
    bool hiddenFolder(results::TreeItem item) const override;
    void keepCompleted(const results::FolderFile& file) override;

private:
    storage::SectorReader& reader_;
    BasicSearchState& state_;
};

}  // namespace salvage::search
