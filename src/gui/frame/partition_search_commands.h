#pragma once
// "Search More Partitions" and "Stop Searching Partitions" of a search
// screen. The command checks the selection, asks for the mode and runs the
// search on the partitionSearch worker, which records what it finds into the
// screen's drive state; the screen's thread shows the progress and, once the
// worker has ended, the found partitions in the drive tree and the result.
// After a drive listing the removable disks without partitions are searched
// the same way on a worker of their own (afterListingSearch).

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/prompt.h"
#include "app/thread_slot.h"
#include "common/scan_progress.h"
#include "results/found_file_system_table.h"
#include "search/partitions/partition_search.h"

class QWidget;

namespace salvage::gui {

class DriveSelectionPanel;

// What the commands need from the screen they serve.
class PartitionSearchHost {
public:
    virtual ~PartitionSearchHost() = default;
    // A scan, a log load or a drive listing of the screen runs: the command
    // does nothing.
    virtual bool partitionSearchBlocked() const = 0;
    // The End Sector field of a screen that has one; the others search up
    // to the disk's own total sectors.
    virtual std::optional<std::uint64_t> partitionSearchEndField() const { return std::nullopt; }
    // The parent of the mode dialog.
    virtual QWidget* partitionSearchWindow() = 0;
    // A screen that also searches inside logical drives keeps what it finds
    // there in this table; the others have none.
    virtual results::FoundFileSystemTable* foundFileSystems() { return nullptr; }

    // The search starts: the screen hides its range controls, shows its
    // progress controls and "Stop Searching Partitions", disables the drive
    // tree and its commands, and shows `status` in its status line.
    virtual void partitionSearchStarted(const std::string& status) = 0;
    // The progress bar now runs from 0 to `total` (positions of the scan).
    virtual void resetPartitionProgress(std::uint64_t total) = 0;
    // The current position, with its text ("2048 / 110592 sectors").
    virtual void showPartitionProgress(std::uint64_t position, const std::string& text) = 0;
    // Ended or stopped: the screen's controls as they were before.
    virtual void partitionSearchEnded() = 0;
};

class PartitionSearchCommands : public QObject {
    Q_OBJECT
public:
    // The worker's body; search::partitions::runPartitionSearch unless a
    // test holds the search.
    using Runner = std::function<search::partitions::PartitionSearchResult(
        storage::SectorReader&, storage::DriveState&, const search::partitions::PartitionSearchDisk&,
        search::partitions::PartitionScanMode, const search::partitions::PartitionParamsFn&, ScanProgress&)>;
    // The after-listing worker's body; search::partitions::afterListingSearch
    // unless a test holds the search.
    using AfterListingRunner = std::function<void(storage::SectorReader&, storage::DriveState&,
                                                  const std::function<search::partitions::PartitionParamsFn(int)>&,
                                                  ScanProgress&, const search::partitions::AfterListingDone&)>;
    // Shows the mode dialog for the code it sets; returns CSmpSel's answer.
    using ModeChooser = std::function<int(std::uint32_t& searchModeCode)>;

    static constexpr int kProgressTimerMs = 500;  // timer 999

    PartitionSearchCommands(app::AppContext& context, app::Prompt& prompt, DriveSelectionPanel& panel,
                            PartitionSearchHost& host, QObject* parent = nullptr);
    // Stops a search still running and waits for its worker.
    ~PartitionSearchCommands() override;

    // "Search More Partitions".
    void start();
    // After a drive listing: the cylinder scan of the removable disks the
    // listing left without partitions, unless a scanning log is pending or no
    // disk qualifies. The screen is held as for a search until it ends; then
    // the partitions found are shown and, for each disk, the result. False
    // when nothing started.
    bool startAfterListing();
    // "Stop Searching Partitions": asks, then the search ends at its next read.
    void stop();
    // The screen goes away: the search is stopped without asking and its
    // worker waited for; nothing is shown.
    void stopAndWait();

    // From the start of a search until the screen has been restored after it.
    bool running() const { return active_; }
    // The same, for the search that follows a listing.
    bool afterListingRunning() const { return active_ && afterListing_; }
    const ScanProgress& progress() const { return progress_; }
    QTimer& progressTimer() { return timer_; }

    void setRunner(Runner runner) { runner_ = std::move(runner); }
    void setModeChooser(ModeChooser chooser) { chooser_ = std::move(chooser); }
    void setAfterListingRunner(AfterListingRunner runner) { afterListingRunner_ = std::move(runner); }

signals:
    // The screen has been restored after a search; `stopped` when the user
    // stopped it (no result message then).
    void finished(bool stopped);
    // The same after the search that follows a listing.
    void afterListingFinished(bool stopped);

private:
    void onTimer();
    bool workerRunning() const { return slot_.running() || afterListingSlot_.running(); }
    // On the screen's thread once the worker has ended.
    void finish();
    void finishAfterListing();
    // Runs `search` on the partition-search worker, the progress counted to
    // `total`; finish() follows. `what` names it in an error report.
    void launch(std::uint64_t total, const char* what, std::function<void()> search);
    // The search inside the logical drive `item`.
    void startLogicalDrive(const storage::DriveInfo& info, storage::DriveItemId item);

    // A disk the after-listing search has been through.
    struct SearchedDisk {
        int number = -1;
        std::size_t found = 0;
        bool stopped = false;
    };

    app::AppContext& context_;
    app::Prompt& prompt_;
    DriveSelectionPanel& panel_;
    PartitionSearchHost& host_;
    Runner runner_;
    ModeChooser chooser_;
    AfterListingRunner afterListingRunner_;

    app::ThreadSlot slot_;              // partitionSearch
    app::ThreadSlot afterListingSlot_;  // afterListingSearch
    // Written by the after-listing worker, read once it has ended.
    std::vector<SearchedDisk> searched_;
    ScanProgress progress_;
    QTimer timer_;
    search::partitions::PartitionScanMode mode_ = search::partitions::PartitionScanMode::None;
    search::partitions::PartitionSearchDisk disk_;
    // The logical drive being searched, when the search is one of a drive.
    storage::DriveItemId logicalDrive_ = storage::kNoDriveItem;
    std::string logicalDriveName_;
    std::uint64_t shownTotal_ = 0;
    bool active_ = false;
    bool afterListing_ = false;  // the search running is the after-listing one
    bool stopRequested_ = false;
    bool closing_ = false;
};

}  // namespace salvage::gui
