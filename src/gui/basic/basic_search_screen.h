#pragma once
// The Basic Search screen: drive selection, Scan Now with its checks, the
// scan with its progress and the growing results tree, and the results with
// Save Data and Save Log.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/partition_search_start.h"
#include "gui/frame/tree_search_screen.h"
#include "search/basic/basic_search.h"
#include "search/search_advice.h"

namespace salvage::gui {

class CBasicSearch : public TreeSearchScreen {
    Q_OBJECT
public:
    // The worker's body; search::runBasicScan unless a test holds the scan.
    using ScanRunner = std::function<bool(storage::SectorReader&, search::BasicSearchState&)>;

    CBasicSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~CBasicSearch() override;

    void scanNow() override;

    void setScanRunner(ScanRunner runner) { runner_ = std::move(runner); }
    // "Start Deep Search" on the guidance line: Deep Search of the selection
    // just scanned, as its file system.
    void startDeepSearchHere();
    search::BasicSearchState& searchState() { return *state_; }

protected:
    void stopScanWork() override;
    void progressTick() override;
    void treeRefreshTick() override;
    void scanEnded() override;

private:
    // The selection as a Basic selection; false (after its message) when
    // nothing may start.
    bool targetToScan(fs::ScanTarget& out);
    // What the search a scan of the selected whole disk may start for itself needs.
    app::AutomaticSearchSelection automaticSearchSelection();

    // On the scan's worker after the scan: which other search to advise.
    void adviseAfterScan(std::vector<std::pair<std::uint64_t, std::uint64_t>> covered, std::uint64_t diskSectors);

    ScanRunner runner_;
    std::optional<search::DeepAdvice> deepAdvice_;
    std::optional<search::UncoveredData> uncoveredData_;
};

}  // namespace salvage::gui
