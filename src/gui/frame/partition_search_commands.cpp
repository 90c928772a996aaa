/*
 * Runs partition searches on worker threads: of a selected disk, inside a logical drive, and the
 * cylinder scan that follows a drive listing. start() has the selection checked and begins one of
 * the first two through launch(); startAfterListing() begins the third in a thread slot of its
 * own. The worker reports through progress_, which onTimer() polls on the UI thread, and ends with
 * a queued call to finish() or finishAfterListing(). These wait for the thread, show what was
 * found in the panel and tell the result. active_ is true from the setup until that end and keeps
 * a second search from starting.
 */
#include "gui/frame/partition_search_commands.h"

#include <algorithm>
#include <cstdlib>

#include "app/messages.h"
#include "app/partition_params.h"
#include "app/partition_search_start.h"
#include "app/unexpected_error.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/frame/partition_mode_dialog.h"
#include "platform/volume_probe.h"
#include "search/partitions/boot_sector_params.h"
#include "search/partitions/logical_drive_search.h"
#include "storage/fs_names.h"

namespace salvage::gui {

namespace sp = search::partitions;
using storage::DriveItemId;
using storage::kNoDriveItem;

PartitionSearchCommands::PartitionSearchCommands(app::AppContext& context, app::Prompt& prompt,
                                                 DriveSelectionPanel& panel, PartitionSearchHost& host, QObject* parent)
    : QObject(parent),
      context_(context),
      prompt_(prompt),
      panel_(panel),
      host_(host),
      runner_(sp::runPartitionSearch),
      chooser_([this](std::uint32_t& code) {
          CSmpSel dialog(code, host_.partitionSearchWindow());
          return dialog.exec();
      }),
      afterListingRunner_(
          [](storage::SectorReader& reader, storage::DriveState& drives,
             const std::function<sp::PartitionParamsFn(int)>& params, ScanProgress& progress,
             const sp::AfterListingDone& done) { sp::afterListingSearch(reader, drives, params, progress, done); }) {
    timer_.setInterval(kProgressTimerMs);
    connect(&timer_, &QTimer::timeout, this, &PartitionSearchCommands::onTimer);
}

// The workers use this object's members and the panel's drive state, so they must have ended
// before anything is destroyed.
PartitionSearchCommands::~PartitionSearchCommands() { stopAndWait(); }

void PartitionSearchCommands::start() {
    // active_ also covers the short time between the end of the worker and the queued finish(),
    // when no thread runs but the results are not shown yet.
    if (active_ || workerRunning()) return;
    storage::DriveState& drives = panel_.driveState();
    DriveTreeWidget* tree = panel_.tree();

    app::PartitionSearchCheck check;
    check.screenBusy = host_.partitionSearchBlocked();
    DriveItemId item = tree->selectedDriveItem();
    DriveItemKind kind = item == kNoDriveItem ? DriveItemKind::None : drives.tree.kind(item);
    // While the screen is busy the selection is left where it is; the check below then gets the
    // kind of the item as selected.
    if (!check.screenBusy && app::partitionSearchGoesToParent(kind)) {
        // A partition stands for its disk: the disk is selected and searched.
        const auto selected = drives.tree.item(item);
        item = selected ? selected->parent : kNoDriveItem;
        tree->selectDriveItem(item);
        kind = item == kNoDriveItem ? DriveItemKind::None : drives.tree.kind(item);
    }
    check.selection = kind;
    // startLogicalDrive() dereferences this table, so a logical drive may be searched only when
    // the host has one.
    check.logicalDrives = host_.foundFileSystems() != nullptr;
    const auto info = item == kNoDriveItem ? nullptr : drives.tree.info(item);
    const int disk = drives.tree.diskNumber(item).value_or(-1);
    check.diskNumber = disk;
    if (info) {
        // A logical drive keeps its sector count in another field than the other kinds. The end
        // field of the screen goes first; without a value there the text counts, and strtoull
        // turns an empty text into 0.
        const std::string& sectors = kind == DriveItemKind::LogicalDrive ? info->sectorsText : info->sectors;
        check.endSector = host_.partitionSearchEndField().value_or(std::strtoull(sectors.c_str(), nullptr, 10));
        check.capacity = info->capacity;
        check.driveName = info->driveText;
    }
    const app::PartitionSearchVerdict verdict = app::checkPartitionSearch(check);
    // There is no return here: a refusal is not AskMode, so the test further down ends the call.
    if (verdict.action == app::PartitionSearchAction::Refuse) prompt_.tell(verdict.message);
    if (verdict.action == app::PartitionSearchAction::SearchLogicalDrive && info) {
        startLogicalDrive(*info, item);
        return;
    }
    // A disk of -1 means that the item has no disk number, and there is nothing to open then.
    if (verdict.action != app::PartitionSearchAction::AskMode || !info || disk < 0) return;

    if (chooser_(context_.searchModeCode) != CSmpSel::kContinue) return;
    // Something may have started while the dialog was open.
    if (host_.partitionSearchBlocked()) return;

    mode_ = static_cast<sp::PartitionScanMode>(context_.searchModeCode);
    disk_ = app::partitionSearchDisk(*info, disk, item);
    // finish() reads this to tell the two kinds of search apart, so a value from an earlier
    // logical drive search must not remain.
    logicalDrive_ = kNoDriveItem;
    // The search reads through a handle of its own.
    context_.reader.closeDevice();
    progress_.reset(0, disk_.totalSectors);
    // This is the UI thread's own note that the user confirmed a stop; the flag the worker gets is
    // the one in progress_.
    stopRequested_ = false;
    active_ = true;
    host_.partitionSearchStarted(sp::partitionSearchStatusText(mode_));
    launch(disk_.totalSectors, "the partition search", [this] {
        runner_(context_.reader, panel_.driveState(), disk_, mode_,
                app::partitionParamsFor(context_.reader, disk_.number), progress_);
    });
}

void PartitionSearchCommands::launch(std::uint64_t total, const char* what, std::function<void()> search) {
    shownTotal_ = total;
    host_.resetPartitionProgress(shownTotal_);
    host_.showPartitionProgress(0, app::partitionProgressText(mode_, 0, shownTotal_));

    const bool started = slot_.start([this, what, search = std::move(search)] {
        // An exception that left this function would skip the queued call below, and active_ would
        // stay true with the host still waiting for the end.
        try {
            search();
        } catch (...) {
            // Ends where it stands; what was recorded until then is shown.
            app::logUnexpectedError(what, std::current_exception());
        }
        // The queued call runs finish() on the thread of this object, where widgets may be
        // touched. Called directly from the worker, finish() would wait for its own thread.
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
    // The host has been told of a start already and finish() will not come, so the matching end is
    // given here.
    if (!started) {
        active_ = false;
        host_.partitionSearchEnded();
        return;
    }
    timer_.start();
}

void PartitionSearchCommands::startLogicalDrive(const storage::DriveInfo& info, storage::DriveItemId item) {
    sp::LogicalDriveTarget drive;
    drive.volumePath = platform::volumeDevicePath(*context_.registry, info.driveText);
    const std::uint64_t sectors = std::strtoull(info.sectorsText.c_str(), nullptr, 10);
    // The end field can shorten the search but not extend it. For a drive of 1000 sectors, a field
    // of 400 gives 400, while a field of 5000 or none gives 1000.
    drive.totalSectors = std::min(host_.partitionSearchEndField().value_or(sectors), sectors);
    // What is found lies inside the drive.
    drive.volumeEnd = sectors;
    drive.item = item;
    logicalDrive_ = item;
    logicalDriveName_ = info.driveText;
    results::FoundFileSystemTable& table = *host_.foundFileSystems();

    // Here the mode serves only the status and progress texts; searchLogicalDrive() is not given
    // it.
    mode_ = sp::PartitionScanMode::Advanced;
    context_.reader.closeDevice();
    progress_.reset(0, drive.totalSectors);
    stopRequested_ = false;
    active_ = true;
    host_.partitionSearchStarted(sp::partitionSearchStatusText(mode_));
    // The target is a local and is copied into the worker's function. The table is taken by
    // reference, so the host must keep it until the search has ended.
    launch(drive.totalSectors, "the search inside a logical drive", [this, drive, &table] {
        sp::searchLogicalDrive(context_.reader, drive, table, &panel_.driveState().tree,
                               sp::bootSectorParams(context_.reader, drive.volumePath), progress_);
    });
}

bool PartitionSearchCommands::startAfterListing() {
    if (active_ || workerRunning()) return false;
    if (!app::afterListingSearchDue(panel_.driveState(), !context_.pendingLogPath.empty())) return false;
    if (host_.partitionSearchBlocked()) return false;

    mode_ = sp::PartitionScanMode::Cylinder;
    // Each disk is read through a handle of the search's own.
    context_.reader.closeDevice();
    // The total is not known yet; onTimer() picks it up from progress_.lastSector once it has
    // changed from 0.
    progress_.reset(0, 0);
    searched_.clear();
    stopRequested_ = false;
    active_ = true;
    afterListing_ = true;
    host_.partitionSearchStarted(sp::partitionSearchStatusText(mode_));
    shownTotal_ = 0;
    host_.resetPartitionProgress(shownTotal_);
    host_.showPartitionProgress(0, app::partitionProgressText(mode_, 0, shownTotal_));

    const bool started = afterListingSlot_.start([this] {
        try {
            afterListingRunner_(
                context_.reader, panel_.driveState(),
                [this](int disk) { return app::partitionParamsFor(context_.reader, disk); }, progress_,
                [this](int disk, const sp::PartitionSearchResult& result) {
                    // Filled on the worker without a lock, which works because the UI thread
                    // clears the list before the start and reads it only after waiting for the
                    // thread.
                    searched_.push_back({disk, result.found.size(), result.stopped});
                });
        } catch (...) {
            // Ends where it stands; what was recorded until then is shown.
            app::logUnexpectedError("the partition search after the drive listing", std::current_exception());
        }
        QMetaObject::invokeMethod(
            this, [this] { finishAfterListing(); }, Qt::QueuedConnection);
    });
    // Undoes the setup, including the start the host was told of, because no finishAfterListing()
    // will follow.
    if (!started) {
        active_ = false;
        afterListing_ = false;
        host_.partitionSearchEnded();
        return false;
    }
    timer_.start();
    return true;
}

void PartitionSearchCommands::onTimer() {
    // A tick can still arrive after the worker has ended and before its queued call is handled.
    if (!workerRunning()) {
        timer_.stop();
        return;
    }
    const std::uint64_t total = progress_.lastSector.load();
    // The bar is reset only when the total changes: going from 0 to 5000 resets it once, and later
    // ticks at 5000 just move the position.
    if (total != shownTotal_) {
        // The cylinder scan counts cylinders, not sectors.
        shownTotal_ = total;
        host_.resetPartitionProgress(total);
    }
    const std::uint64_t position = progress_.currentSector.load();
    host_.showPartitionProgress(position, app::partitionProgressText(mode_, position, total));
}

void PartitionSearchCommands::stop() {
    // Once a stop is confirmed, further requests are ignored until the search has ended, so the
    // question does not come up again.
    if (!active_ || !workerRunning() || stopRequested_) return;
    if (!prompt_.askYesNo(app::msg::AskStopPartitions)) return;
    if (!workerRunning()) return;  // ended while the question was open: its end is shown as usual
    stopRequested_ = true;
    timer_.stop();
    // Only asks the worker to stop and does not wait; the end arrives through the same queued call
    // as that of a completed search.
    progress_.stopRequested = true;
}

void PartitionSearchCommands::stopAndWait() {
    // Stays set, so that a queued finish() handled after this clears the running state and leaves
    // panel, host and prompts alone.
    closing_ = true;
    progress_.stopRequested = true;
    timer_.stop();
    slot_.wait();
    afterListingSlot_.wait();
}

void PartitionSearchCommands::finish() {
    // The queued call is sent from inside the worker's function, so the thread may still be on its
    // way out. After the wait its results can be read.
    slot_.wait();
    timer_.stop();
    if (closing_) {
        active_ = false;
        return;
    }
    // A stop question still open has lost its subject.
    prompt_.withdraw(app::msg::AskStopPartitions);
    active_ = false;
    host_.partitionSearchEnded();
    // active_ is already false, so a search started while the result prompt is open could reset
    // stopRequested_ before the signal below is sent.
    const bool stopped = stopRequested_;
    if (logicalDrive_ != kNoDriveItem) {
        // A stopped search still shows the items it had added; only the result prompt is left out.
        // A logical drive keeps the selection, whereas showSearchedDisk() moves it.
        const std::size_t found = panel_.showFoundPartitions(logicalDrive_).size();
        if (!stopped) prompt_.ask(app::logicalDriveSearchResultPrompt(found, logicalDriveName_, context_.profile.productTitle));
    } else {
        const std::size_t found = panel_.showSearchedDisk(disk_.item).size();
        if (!stopped) prompt_.ask(app::partitionSearchResultPrompt(found, disk_.number, context_.profile.productTitle));
    }
    emit finished(stopped);
}

void PartitionSearchCommands::finishAfterListing() {
    afterListingSlot_.wait();
    timer_.stop();
    if (closing_) {
        active_ = false;
        afterListing_ = false;
        return;
    }
    prompt_.withdraw(app::msg::AskStopPartitions);
    const storage::DriveTree& tree = panel_.driveState().tree;
    const bool logPending = !context_.pendingLogPath.empty();
    // active_ remains true during this loop, so a new search, which would clear searched_, is
    // turned away while a prompt is open.
    for (const SearchedDisk& disk : searched_) {
        // The partitions are shown for each recorded disk, even a stopped one or with a log
        // pending; those two cases only suppress the prompt.
        panel_.showFoundPartitions(tree.findDiskItem(disk.number, tree.physicalDrives()));
        // A disk the stop cut short has no result to tell.
        if (!disk.stopped && !logPending) prompt_.ask(app::partitionSearchResultPrompt(disk.found, disk.number, context_.profile.productTitle));
    }
    active_ = false;
    afterListing_ = false;
    host_.partitionSearchEnded();
    panel_.refreshPartitionSelection();
    emit afterListingFinished(stopRequested_);
}

}  // namespace salvage::gui
