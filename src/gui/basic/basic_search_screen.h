#pragma once
// The Basic Search screen: drive selection, Scan Now with its checks, the
// scan with its progress and the growing results tree, and the results with
// Save Data and Save Log.

#include <functional>
#include <memory>

#include "app/partition_search_start.h"
#include "app/save_commands.h"
#include "common/file_row.h"
#include "gui/frame/partition_search_commands.h"
#include "gui/frame/search_screen_frame.h"
#include "gui/scanlog/scan_log_host.h"
#include "search/basic/basic_search.h"

class QPushButton;

namespace salvage::gui {

class NoDeviceWindow;
class DriveSelectionPanel;
class OpenFlow;
class ResultsPanel;
class SaveFlow;
class ScanLogCommands;

class CBasicSearch : public SearchScreenFrame, public ScanLogHost, public PartitionSearchHost {
    Q_OBJECT
public:
    // The worker's body; search::runBasicScan unless a test holds the scan.
    using ScanRunner = std::function<bool(storage::SectorReader&, search::BasicSearchState&)>;

    CBasicSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~CBasicSearch() override;

    // Screen initialisation: lists the drives; drivesListed() follows.
    void initialise();
    // "Scan Now".
    void scanNow();
    // "Save Data": the checked folders of the results tree.
    void saveData();

    void setScanRunner(ScanRunner runner) { runner_ = std::move(runner); }
    void setTreeRefreshInterval(int ms) { treeRefreshTimer().setInterval(ms); }

    DriveSelectionPanel* drivePanel() const { return panel_; }
    ResultsPanel* results() const { return results_; }
    search::BasicSearchState& searchState() { return *state_; }
    QPushButton* scanNowButton() const { return scanNow_; }
    QPushButton* saveDataButton() const { return saveData_; }
    QPushButton* saveLogButton() const { return saveLog_; }
    QPushButton* loadLogButton() const { return loadLog_; }
    QPushButton* searchPartitionsButton() const { return searchPartitions_; }
    QPushButton* stopPartitionsButton() const { return stopPartitions_; }
    PartitionSearchCommands* partitionSearch() const { return partitionSearch_; }
    SaveFlow* saveFlow() const { return saveFlow_; }
    ScanLogCommands* logCommands() const { return logCommands_; }
    OpenFlow* openFlow() const { return openFlow_; }
    // The no-drive window while it is shown, else nullptr.
    NoDeviceWindow* noDeviceWindow() const { return noDevice_; }

    // When no drive was found: the no-drive window, modal. True when a drive
    // is there (at once or after a Retry); false when the user cancelled and
    // the screen has closed.
    bool noDriveCheck();

signals:
    void drivesListed();
    void saveDataRequested();
    void saveLogRequested();

protected:
    app::ScreenActivity activity() const override;
    void stopScanWork() override;
    void progressTick() override;
    void treeRefreshTick() override;
    void clearResults() override;
    void rebuildDriveList() override;
    void scanEnded() override;
    void showState(app::ScreenState state) override;
    bool saveScanLog() override;
    bool offersPartitionSearch() const override { return true; }

    // The partition search's view of this screen.
    bool partitionSearchBlocked() const override;
    QWidget* partitionSearchWindow() override { return this; }
    void partitionSearchStarted(const std::string& status) override;
    void resetPartitionProgress(std::uint64_t total) override;
    void showPartitionProgress(std::uint64_t position, const std::string& text) override;
    void partitionSearchEnded() override;

    // The scanning-log commands' view of this screen.
    app::ScreenActivity logActivity() const override { return activity(); }
    search::BasicSearchState& logSearchState() override { return *state_; }
    QWidget* logWindow() override { return this; }
    void showResultsFromLog(const std::string& scanDescription) override;
    void logLoadStarted() override;
    void restoreAfterLogLoad() override;
    void showLogPleaseWait() override;
    void hideLogPleaseWait() override;
    void showEvent(QShowEvent* event) override;

private:
    // The selection as a Basic selection; false (after its message) when
    // nothing may start.
    bool selectionToScan(search::BasicSelection& out);
    // Whether the disk selected in the drive tree has a partition under it.
    bool diskHasPartitions();
    // What the search a scan of the selected whole disk may start for itself needs.
    app::AutomaticSearchSelection automaticSearchSelection();
    void onDrivesListed();
    // What a save command looks at before it starts.
    app::SaveTrigger saveTrigger() const;
    void treeMenuSave();
    void saveRows(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected);
    // A save or an opening runs: the results and the commands wait.
    void setBusy(bool busy);

    std::unique_ptr<search::BasicSearchState> state_ = std::make_unique<search::BasicSearchState>();
    ScanRunner runner_;
    bool refreshing_ = false;
    bool rescanDevices_ = true;  // Refresh Drive List looks for new disks; attaching an image does not
    bool firstShown_ = false;
    bool checkAfterListing_ = false;  // first shown while the drives were still being listed
    NoDeviceWindow* noDevice_ = nullptr;

    DriveSelectionPanel* panel_ = nullptr;
    ResultsPanel* results_ = nullptr;
    QPushButton* scanNow_ = nullptr;
    QPushButton* saveData_ = nullptr;
    QPushButton* saveLog_ = nullptr;
    QPushButton* loadLog_ = nullptr;
    QPushButton* searchPartitions_ = nullptr;
    QPushButton* stopPartitions_ = nullptr;
    PartitionSearchCommands* partitionSearch_ = nullptr;
    SaveFlow* saveFlow_ = nullptr;
    OpenFlow* openFlow_ = nullptr;
    ScanLogCommands* logCommands_ = nullptr;
    // The results on show came from a scanning log.
    bool logLoaded_ = false;
};

}  // namespace salvage::gui
