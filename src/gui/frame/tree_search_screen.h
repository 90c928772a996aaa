#pragma once
// What the Basic and Deep Search screens share: the drive-selection page,
// the results panel with its folder tree, Scan Now, Save Data, Save Log and
// Load Log, Search More Partitions, opening a file, and the no-drive window.
// A screen adds how it turns the selection into a scan and how it shows its
// progress.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/save_commands.h"
#include "common/file_row.h"
#include "common/search_mode.h"
#include "gui/frame/partition_search_commands.h"
#include "gui/frame/search_screen_frame.h"
#include "gui/scanlog/scan_log_host.h"
#include "search/basic/basic_search.h"

class QPushButton;
class QVBoxLayout;

namespace salvage::gui {

class NoDeviceWindow;
class DriveSelectionPanel;
class OpenFlow;
class ResultsPanel;
class SearchGuidanceBar;
class SaveFlow;
class ScanLogCommands;

class TreeSearchScreen : public SearchScreenFrame, public ScanLogHost, public PartitionSearchHost {
    Q_OBJECT
public:
    // `state` is the scan the screen runs, keeps and shows; `logScreen` the
    // number its scanning logs carry.
    TreeSearchScreen(app::AppContext& context, app::Prompt& prompt, SearchMode mode,
                     std::unique_ptr<search::BasicSearchState> state, std::uint32_t logScreen,
                     QWidget* parent = nullptr);
    ~TreeSearchScreen() override;

    // Screen initialisation: lists the drives; drivesListed() follows.
    void initialise();
    // "Scan Now".
    virtual void scanNow() = 0;
    // "Save Data": the checked folders of the results tree.
    void saveData();

    void setTreeRefreshInterval(int ms) { treeRefreshTimer().setInterval(ms); }

    DriveSelectionPanel* drivePanel() const { return panel_; }
    ResultsPanel* results() const { return results_; }
    // The line above the results that advises another search.
    SearchGuidanceBar* guidanceBar() const { return guidance_; }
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
    // After Load Log found a log of the other screen: that screen's mode,
    // which the launcher opens for the log once this screen has closed.
    SearchMode handOverMode() const { return handOverMode_; }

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
    void clearResults() override;
    void rebuildDriveList() override;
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
    std::optional<app::StopPoint> stopPoint() const override {
        return app::StopPoint{state_->progress.currentSector.load(), state_->target.endSector};
    }
    QWidget* logWindow() override { return this; }
    std::uint32_t logScreen() const override { return logScreen_; }
    void showResultsFromLog(const std::string& scanDescription) override;
    void logLoadStarted() override;
    void restoreAfterLogLoad() override;
    void showLogPleaseWait() override;
    void hideLogPleaseWait() override;
    void handOverLog(SearchMode mode) override;
    void showEvent(QShowEvent* event) override;

    // Stops every worker and waits for it. A screen calls it first in its
    // destructor, while what its workers use still exists.
    void shutDown();
    // The drive-selection page: the screen may add its controls under the
    // drive panel.
    QVBoxLayout* selectionPageLayout() const { return selectionLayout_; }
    // Whether the disk selected in the drive tree has a partition under it.
    bool diskHasPartitions();
    // The scan has been set up: the results panel follows it and the worker
    // runs `work`.
    void startScan(std::function<void()> work);
    // The scan's end as both screens show it: the last tree refresh, the
    // scan's message, the completion message.
    void showScanEnd();
    // The periodic filling of the results tree while a scan runs: `place`
    // on the tree-refresh worker, then the tree shown anew.
    void refreshTreeWith(std::function<void()> place);
    // Buttons of the drive-selection state that a partition search, a log
    // load or a drive listing holds.
    std::vector<QPushButton*> selectionCommands() const;

    std::unique_ptr<search::BasicSearchState> state_;

private:
    void onDrivesListed();
    // What a save command looks at before it starts.
    app::SaveTrigger saveTrigger() const;
    void treeMenuSave();
    void saveRows(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected);
    // A save or an opening runs: the results and the commands wait.
    void setBusy(bool busy);

    std::uint32_t logScreen_;
    bool refreshing_ = false;
    bool rescanDevices_ = true;  // Refresh Drive List looks for new disks; attaching an image does not
    bool firstShown_ = false;
    bool checkAfterListing_ = false;  // first shown while the drives were still being listed
    SearchMode handOverMode_ = SearchMode::None;
    NoDeviceWindow* noDevice_ = nullptr;

    QVBoxLayout* selectionLayout_ = nullptr;
    DriveSelectionPanel* panel_ = nullptr;
    ResultsPanel* results_ = nullptr;
    SearchGuidanceBar* guidance_ = nullptr;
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
    // The scan (by its count) whose results were last saved as a scanning
    // log; 0: none.
    std::uint64_t logSavedScan_ = 0;
};

}  // namespace salvage::gui
