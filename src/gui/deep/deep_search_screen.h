#pragma once
// The Deep Search screen: drive selection with the file system to look for
// and the sector range, the sweep with its progress and its periodic
// analysis, and the rebuilt trees of every file system found, saved,
// opened and logged as the Basic Search screen does it.

#include <functional>
#include <memory>
#include <optional>

#include "gui/frame/tree_search_screen.h"
#include "results/found_file_system_table.h"
#include "search/deep/deep_search.h"
#include "search/periodic_jobs.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace salvage::gui {

class SectorRangeFields;

class CDeepSearch : public TreeSearchScreen {
    Q_OBJECT
public:
    // The worker's body; search::runDeepScan unless a test holds the scan.
    using ScanRunner = std::function<bool(storage::SectorReader&, search::DeepSearchState&)>;

    CDeepSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~CDeepSearch() override;

    void scanNow() override;

    void setScanRunner(ScanRunner runner) { runner_ = std::move(runner); }
    // Periodic analysis beside the sweep; tests of a held scan turn it off.
    void setPeriodicJobs(bool on) { periodicJobs_ = on; }
    search::DeepSearchState& searchState() { return *deep_; }

    QComboBox* fileSystemList() const { return fileSystems_; }
    SectorRangeFields* rangeFields() const { return range_; }
    // Ticked: the scan also carves the clusters no file or folder it found claims.
    QCheckBox* carveUnclaimedBox() const { return carveUnclaimed_; }
    // The description of the scan on show (or of the loaded log).
    const std::string& scanDescription() const { return description_; }
    // What the searches inside logical drives found.
    const results::FoundFileSystemTable& foundFileSystemTable() const { return foundFileSystems_; }

protected:
    void stopScanWork() override;
    void progressTick() override;
    void treeRefreshTick() override;
    void scanEnded() override;
    void showState(app::ScreenState state) override;
    void showResultsFromLog(const std::string& scanDescription) override;
    std::string logDescription() override { return description_; }
    std::optional<std::uint64_t> partitionSearchEndField() const override;
    void partitionSearchStarted(const std::string& status) override;
    void partitionSearchEnded() override;
    results::FoundFileSystemTable* foundFileSystems() override { return &foundFileSystems_; }
    void rebuildDriveList() override;

private:
    // Selects and scans what a Basic Search handed over.
    void startHandedOverSearch();
    // The file-system list and the range fields of the item now selected.
    void showSelectionControls();
    void setRangeControlsVisible(bool visible);
    // A file system found inside a logical drive: the drive's details and
    // the table's record of the "Recognised" item.
    struct Recognised {
        std::shared_ptr<const storage::DriveInfo> drive;
        std::string volumePath;
        results::FoundFileSystem fileSystem;
    };
    std::optional<Recognised> recognised(storage::DriveItemId item) const;
    // The scan the controls ask for, in `target` with its description;
    // false (after its message) when nothing may start.
    bool targetToScan(fs::ScanTarget& target, std::string& description);

    search::DeepSearchState* deep_;
    ScanRunner runner_;
    bool periodicJobs_ = true;
    std::unique_ptr<search::PeriodicJobs> jobs_;
    std::string description_;
    // What the searches inside logical drives found, until the drive list is
    // refreshed.
    results::FoundFileSystemTable foundFileSystems_;
    unsigned ticks_ = 0;

    QWidget* controls_ = nullptr;
    QLabel* fileSystemLabel_ = nullptr;
    QComboBox* fileSystems_ = nullptr;
    SectorRangeFields* range_ = nullptr;
    QCheckBox* carveUnclaimed_ = nullptr;
};

}  // namespace salvage::gui
