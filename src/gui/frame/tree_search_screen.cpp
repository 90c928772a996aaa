/*
 * Builds the screen that Basic and Deep Search share and carries the user from the drive list
 * through a scan or a loaded log to saving and opening files. Control runs from a drive listing to
 * startScan(), then to refreshTreeWith() while the worker runs, and to showScanEnd() when it
 * stops. state_ holds the scan's target, records and message; the results panel, the preview, the
 * saves and the log commands work on that one object, so it is detached from them before it is
 * destroyed. Which commands can be used follows from showState(), while long operations disable
 * buttons and give them back when they end.
 */
#include "gui/frame/tree_search_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <filesystem>

#include "app/file_preview_read.h"
#include "app/mode_layout.h"
#include "app/partition_params.h"
#include "app/partition_search_start.h"
#include "app/scan_log_commands.h"
#include "app/scan_texts.h"
#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/drives/no_device_window.h"
#include "gui/frame/search_guidance_bar.h"
#include "gui/results/preview_pane.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/save/open_flow.h"
#include "gui/save/save_flow.h"
#include "gui/scanlog/scan_log_commands.h"
#include "save/destination_check.h"
#include "search/basic/basic_selection.h"
#include "storage/boot_recognition.h"
#include "storage/fs_names.h"

namespace salvage::gui {

// The lambdas set up here reach members such as partitionSearch_ and openFlow_ through `this`,
// some of them created further down, so they must not run before the constructor has finished. The
// order of the closing calls matters too: showState() uses the panel and every button.
TreeSearchScreen::TreeSearchScreen(app::AppContext& context, app::Prompt& prompt, SearchMode mode,
                                   std::unique_ptr<search::BasicSearchState> state, std::uint32_t logScreen,
                                   QWidget* parent)
    : SearchScreenFrame(context, prompt, mode, parent), state_(std::move(state)), logScreen_(logScreen) {
    auto* selectionPage = new QWidget;
    selectionLayout_ = new QVBoxLayout(selectionPage);
    selectionLayout_->setContentsMargins(0, 0, 0, 0);
    panel_ = new DriveSelectionPanel(context_, prompt_, mode);
    selectionLayout_->addWidget(panel_, 1);
    results_ = new ResultsPanel(context_, prompt_);
    // The preview reads a file through the volume its save would read.
    results_->previewPane()->setReader([this](const results::FileRow& row, const std::atomic<bool>& cancel) {
        return app::readRowPreview(context_.reader, *state_, row, &cancel);
    });
    guidance_ = new SearchGuidanceBar;
    auto* resultsPage = new QWidget;
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addWidget(guidance_);
    resultsLayout->addWidget(results_, 1);
    // showState() picks pages by index, so the order of these two calls is fixed: 0 is drive
    // selection, 1 is results.
    pages()->addWidget(selectionPage);
    pages()->addWidget(resultsPage);
    connect(guidance_, &SearchGuidanceBar::partitionSearchRequested, this, [this] {
        // The partition search works on the drive list: back to it first
        // (Back asks about the scanning log as ever).
        const int disk = state_->targetNow().diskNumber;
        // back() can leave the screen where it is, for instance when its question is declined, so
        // the state is checked before going on. The disk is selected only afterwards, because
        // showState() puts the selection back on the root.
        back();
        if (this->state() != app::ScreenState::DriveSelection) return;
        const storage::DriveTree& drives = panel_->driveState().tree;
        panel_->tree()->selectDriveItem(drives.findDiskItem(disk, drives.physicalDrives()));
        partitionSearch_->start();
    });

    scanNow_ = new QPushButton(QStringLiteral("Scan Now"));
    scanNow_->setObjectName("scanNow");
    saveData_ = new QPushButton(QStringLiteral("Save Data"));
    saveData_->setObjectName("saveData");
    saveLog_ = new QPushButton(QStringLiteral("Save Log"));
    saveLog_->setObjectName("saveLog");
    loadLog_ = new QPushButton(QStringLiteral("Load Log"));
    loadLog_->setObjectName("loadLog");
    searchPartitions_ = new QPushButton(QStringLiteral("Search More Partitions"));
    searchPartitions_->setObjectName("searchMorePartitions");
    stopPartitions_ = new QPushButton(QStringLiteral("Stop Searching Partitions"));
    stopPartitions_->setObjectName("stopSearchingPartitions");
    stopPartitions_->hide();
    for (QPushButton* b : {searchPartitions_, stopPartitions_, scanNow_, loadLog_, saveData_, saveLog_}) {
        // Push buttons in a QDialog are auto-default, so Enter in another widget could press one
        // of them and start a scan or a save.
        b->setAutoDefault(false);
        commandRow()->addWidget(b);
    }
    connect(scanNow_, &QPushButton::clicked, this, &TreeSearchScreen::scanNow);
    // Qt calls slots in the order they were connected, so listeners to saveDataRequested() hear of
    // the click before saveData() opens anything. Save Log is connected in the same order.
    connect(saveData_, &QPushButton::clicked, this, &TreeSearchScreen::saveDataRequested);
    connect(saveData_, &QPushButton::clicked, this, &TreeSearchScreen::saveData);
    connect(saveLog_, &QPushButton::clicked, this, &TreeSearchScreen::saveLogRequested);
    logCommands_ = new ScanLogCommands(context_, prompt_, *this);
    logCommands_->setParent(this);
    // A log is a write like any other: never onto the drive being recovered.
    logCommands_->setPathCheck([this](const std::string& path) {
        // A bare file name has no folder part and is checked as the current directory: "scan.log"
        // gives ".", while "/mnt/usb/scan.log" gives "/mnt/usb". A device the registry cannot
        // resolve is passed on as an empty source.
        const std::string source = context_.registry->resolve(state_->target.devicePath).value_or(std::string());
        const std::string folder = std::filesystem::path(path).parent_path().string();
        return save::destinationOnSource(folder.empty() ? "." : folder, source);
    });
    connect(saveLog_, &QPushButton::clicked, this, [this] { saveScanLog(); });
    connect(loadLog_, &QPushButton::clicked, this, [this] { logCommands_->loadLog(); });

    partitionSearch_ = new PartitionSearchCommands(context_, prompt_, *panel_, *this, this);
    connect(searchPartitions_, &QPushButton::clicked, partitionSearch_, &PartitionSearchCommands::start);
    connect(stopPartitions_, &QPushButton::clicked, partitionSearch_, &PartitionSearchCommands::stop);

    // The panel gets a function rather than values, so each call reads the state of that moment. A
    // scan being stopped counts as running, since its worker may still be writing.
    panel_->setSelectionGuards([this] {
        app::SelectionGuards g;
        g.partitionSearchRunning = partitionSearch_->running();
        g.afterListingSearchRunning = partitionSearch_->afterListingRunning();
        g.scanRunning = scanRunning() || stopping();
        g.populateRunning = results_->populateRunning();
        g.holdsResults = scanCount() > 0;
        return g;
    });
    connect(panel_, &DriveSelectionPanel::drivesListed, this, &TreeSearchScreen::onDrivesListed);
    // An attached image joins the list as it stands: the machine's disks are
    // not looked up again, so the numbers already shown keep their disks.
    connect(panel_, &DriveSelectionPanel::imageAttached, this, [this] {
        // rebuildDriveList() reads the flag during this call, before the listing ends, so it can
        // be set back at once. That also holds when the refresh is refused.
        rescanDevices_ = false;
        refreshDriveList();
        rescanDevices_ = true;
    });

    // Saving and opening what was found.
    saveFlow_ = new SaveFlow(context_, prompt_, this);
    openFlow_ = new OpenFlow(context_, prompt_, this);
    setOpeningCanceller([this] { return openFlow_->cancelOpening(); });
    connect(results_, &ResultsPanel::saveTreeRequested, this, &TreeSearchScreen::treeMenuSave);
    connect(
        results_, &ResultsPanel::saveRowsRequested, this,
        [this](std::vector<results::FileRow> rows, std::vector<std::size_t> selected) { saveRows(rows, selected); });
    connect(results_, &ResultsPanel::openRequested, this,
            [this](const results::FileRow& row) { openFlow_->openRow(*state_, row); });
    connect(openFlow_, &OpenFlow::folderRequested, this,
            [this](quint64 item) { results_->resultsTree()->selectTreeItem(static_cast<results::TreeItem>(item)); });
    const auto showStatus = [this](const QString& text) { setStatus(text.toStdString()); };
    connect(saveFlow_, &SaveFlow::busyChanged, this, &TreeSearchScreen::setBusy);
    connect(saveFlow_, &SaveFlow::statusTextChanged, this, showStatus);
    connect(openFlow_, &OpenFlow::busyChanged, this, &TreeSearchScreen::setBusy);
    connect(openFlow_, &OpenFlow::statusTextChanged, this, showStatus);

    // Virtual calls in a constructor stop at this class: a derived screen's showState() or
    // offersPartitionSearch() is not used here.
    showState(app::ScreenState::DriveSelection);
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

// A derived screen has already called shutDown() in its own destructor, so everything in it must
// bear a second call.
TreeSearchScreen::~TreeSearchScreen() { shutDown(); }

void TreeSearchScreen::shutDown() {
    // The search writes the panel's drive state, which goes with the panel.
    partitionSearch_->stopAndWait();
    stopAllWorkers();
    // The panel's workers read the state, which goes before the child widgets do.
    results_->previewPane()->shutDown();
    // state_ is a member and is destroyed before the QDialog base deletes its child widgets;
    // without this the panel would outlive the records it points to.
    results_->attach(nullptr);
}

// Returns before the drives are known; the work that needs the list goes on in onDrivesListed().
void TreeSearchScreen::initialise() {
    context_.currentMode = mode_;
    panel_->listAllDrives();
}

void TreeSearchScreen::onDrivesListed() {
    // Remembered because the flag is cleared just below, while the end of this method must still
    // know whether the listing came from a refresh.
    const bool refreshed = refreshing_;
    if (refreshing_) {
        refreshing_ = false;
        refreshButton()->setEnabled(true);
        scanNow_->setEnabled(true);
        hidePleaseWait();
    }
    emit drivesListed();
    // A listing inside the no-drive window waits for the window's answer.
    if (!noDevice_) partitionSearch_->startAfterListing();
    // The check put off by showEvent(). The flag is cleared first because noDriveCheck() can open
    // a modal window, and listings that end inside it come back to this method.
    if (checkAfterListing_) {
        checkAfterListing_ = false;
        noDriveCheck();
        return;
    }
    if (refreshed && !noDevice_) {
        // False means the user gave up and the screen has closed, so the tree is left alone.
        if (!noDriveCheck()) return;
        if (isVisible()) panel_->tree()->reapplyImages();
    }
}

void TreeSearchScreen::showEvent(QShowEvent* event) {
    SearchScreenFrame::showEvent(event);
    // Show events come again each time the window is hidden and shown. The zero timer lets this
    // event finish before a modal window or a log load begins.
    if (firstShown_) return;
    firstShown_ = true;
    // Once, when the screen is first on show.
    QTimer::singleShot(0, this, [this] {
        // A scanning log chosen before the screen opened is loaded at once.
        if (!context_.pendingLogPath.empty()) {
            // A pending log takes the place of the no-drive check, so its load is not held up by
            // the no-drive window.
            logCommands_->loadLog(context_.pendingLogPath);
            return;
        }
        // An unfinished list could look empty and bring up the no-drive window wrongly, so the
        // check waits for onDrivesListed().
        if (panel_->listingRunning())
            checkAfterListing_ = true;
        else
            noDriveCheck();
    });
}

// noDevice_ is handed to waitForADrive() and is set while the window is up. It stops a nested call
// from opening a second window, and makes onDrivesListed() hold back the partition search, which
// is started here once a drive is there.
bool TreeSearchScreen::noDriveCheck() {
    if (panel_->hasAnyDrive()) return true;
    if (noDevice_) return false;  // already on show
    raise();
    activateWindow();
    if (!panel_->waitForADrive(this, noDevice_)) {
        leaveScreen();
        return false;
    }
    partitionSearch_->startAfterListing();
    return true;
}

void TreeSearchScreen::rebuildDriveList() {
    // The partition search writes the drive state the listing would rebuild.
    if (panel_->listingRunning() || partitionSearch_->running()) return;
    showPleaseWait();
    refreshButton()->setEnabled(false);
    scanNow_->setEnabled(false);
    // Set before the listing starts: onDrivesListed() gives the buttons back and hides the
    // please-wait window only when it finds this flag.
    refreshing_ = true;
    if (rescanDevices_) context_.registry->refresh();
    // A listing that did not start will not end in onDrivesListed(), so the same steps are undone
    // here.
    if (!panel_->listAllDrives()) {
        refreshing_ = false;
        refreshButton()->setEnabled(true);
        scanNow_->setEnabled(true);
        hidePleaseWait();
    }
}

// Counts the children of whatever item is selected. With the root selected the answer is about
// what lies under the root, so it means a disk's partitions only when a disk is selected.
bool TreeSearchScreen::diskHasPartitions() {
    const storage::DriveItemId item = panel_->tree()->selectedDriveItem();
    return !panel_->driveState().tree.children(item).empty();
}

// The panel is attached and told of the scan before the worker starts, so the first timer ticks
// find it ready.
void TreeSearchScreen::startScan(std::function<void()> work) {
    results_->attach(state_.get());
    results_->setScanRunning(true);
    startScanWorker(std::move(work));
}

// `place` runs on the worker thread and must not touch a widget; the drawing is queued to the UI
// thread. There wait() frees the slot for the next refresh. If the scan has ended meanwhile,
// nothing is drawn, as showScanEnd() does the last refresh itself.
void TreeSearchScreen::refreshTreeWith(std::function<void()> place) {
    treeRefreshSlot_.start([this, place = std::move(place)] {
        place();
        QMetaObject::invokeMethod(
            this,
            [this] {
                treeRefreshSlot_.wait();
                if (scanRunning()) results_->refreshFromScan();
            },
            Qt::QueuedConnection);
    });
}

void TreeSearchScreen::showScanEnd() {
    // A refresh still under way may be placing files in the tree that is read below.
    treeRefreshSlot_.wait();
    // The progress timer runs every 500 ms, so the figures on show can be that old; one more tick
    // brings them to their final values.
    progressTick();
    results_->setScanRunning(false);
    results_->refreshFromScan();
    if (!state_->message.empty()) prompt_.tell(state_->message);
    // Both conditions are needed: a scan that did not report "nothing found" can still have left
    // an empty tree.
    const bool found = !state_->nothingFound.load() && !state_->records.tree.empty();
    finishSearch(found);
}

// partitionSearchStarted() and partitionSearchEnded() both use this list, so what one disables the
// other enables again.
std::vector<QPushButton*> TreeSearchScreen::selectionCommands() const {
    return {searchPartitions_, scanNow_, refreshButton(), loadLog_, backButton()};
}

void TreeSearchScreen::handOverLog(SearchMode mode) {
    // Stored before leaving, because the launcher reads it once the screen has closed.
    handOverMode_ = mode;
    leaveScreen();
}

app::SaveTrigger TreeSearchScreen::saveTrigger() const {
    app::SaveTrigger t;
    t.somethingFound = scanCount() > 0 && !state_->records.tree.empty();
    t.scanRunning = scanRunning() || stopping();
    const std::vector<results::TreeItem> roots = state_->records.tree.rootItems();
    // Only the first root is looked at, and every state other than Unchecked counts as a choice.
    t.rootChecked = !roots.empty() && state_->records.tree.checkState(roots.front()) != results::CheckState::Unchecked;
    return t;
}

void TreeSearchScreen::saveData() {
    if (auto refusal = app::saveDataRefusal(saveTrigger())) {
        prompt_.tell(*refusal);
        return;
    }
    saveFlow_->saveTree(*state_);
}

void TreeSearchScreen::treeMenuSave() {
    bool refused = false;
    // Unlike saveData(), a message here does not by itself end the command: the text may be only a
    // notice, and `refused` alone decides whether the save goes on.
    if (auto refusal = app::treeMenuSaveRefusal(saveTrigger(), refused)) prompt_.tell(*refusal);
    if (!refused) saveFlow_->saveTree(*state_);
}

void TreeSearchScreen::saveRows(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected) {
    if (scanRunning() || stopping()) {
        prompt_.tell(app::msg::ScanRunningSave);
        return;
    }
    saveFlow_->saveRows(*state_, rows, selected);
}

// Save and open flows both report here, and showResultsFromLog() calls it with false. The
// drive-selection buttons are left out because showState() hides them while results are on show.
void TreeSearchScreen::setBusy(bool busy) {
    results_->setEnabled(!busy);
    for (QPushButton* b : {saveData_, saveLog_, backButton()}) b->setEnabled(!busy);
}

bool TreeSearchScreen::saveScanLog() {
    if (!logCommands_->saveLog()) return false;
    // Keeping the scan's number makes the mark expire by itself: after scan 3 is saved this is 3,
    // and once scan 4 starts the counts differ and activity() reports an unsaved log. A failed
    // save leaves the earlier mark as it was.
    logSavedScan_ = scanCount();
    return true;
}

void TreeSearchScreen::showResultsFromLog(const std::string& scanDescription) {
    // The state machine is told first, then the panel is filled from state_, and only then is the
    // results page shown with its commands enabled.
    machine_.logLoaded();
    logLoaded_ = true;
    rangeLabel()->setText(QString::fromStdString(scanDescription));
    results_->attach(state_.get());
    results_->setScanRunning(false);
    results_->refreshFromScan();
    setBusy(false);
    showState(app::ScreenState::Results);
    setStatus(app::msg::SelectAndSave);
}

// The panel is emptied before the load puts other records into the state it was showing. Back is
// held as well, so the screen cannot be left halfway through.
void TreeSearchScreen::logLoadStarted() {
    results_->clear();
    setStatus(app::msg::LoadingTree);
    for (QPushButton* b : {scanNow_, loadLog_, refreshButton(), backButton()}) b->setEnabled(false);
}

// Takes back logLoadStarted() without telling machine_ of a log; only showResultsFromLog() does
// that.
void TreeSearchScreen::restoreAfterLogLoad() {
    for (QPushButton* b : {scanNow_, loadLog_, refreshButton(), backButton()}) b->setEnabled(true);
    showState(app::ScreenState::DriveSelection);
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

void TreeSearchScreen::showLogPleaseWait() {
    saveData_->setEnabled(false);
    showPleaseWait();
}

void TreeSearchScreen::hideLogPleaseWait() {
    hidePleaseWait();
    saveData_->setEnabled(true);
}

app::ScreenActivity TreeSearchScreen::activity() const {
    app::ScreenActivity a;
    a.scanRunning = scanRunning() || stopping();
    a.populateRunning = results_->populateRunning();
    a.scanCount = scanCount();
    a.resultsPresent = !state_->records.tree.empty();
    a.logLoaded = logLoaded_;
    // Without the test for 0, a screen that has not scanned yet would compare 0 with 0 and count
    // its log as saved.
    a.logSaved = logSavedScan_ != 0 && logSavedScan_ == scanCount();
    a.logLoadRunning = logCommands_->loadRunning();
    return a;
}

void TreeSearchScreen::clearResults() {
    logLoaded_ = false;
    guidance_->clearAdvice();
    // The panel lets go of its rows before the records behind them are cleared. logSavedScan_ can
    // stay, since it is compared with the scan count.
    results_->clear();
    state_->records.clearAll();
    state_->message.clear();
}

void TreeSearchScreen::showState(app::ScreenState state) {
    const bool selecting = state == app::ScreenState::DriveSelection;
    const bool results = state == app::ScreenState::Results;
    // Scanning and results share page 1. During a scan neither group of buttons below is visible,
    // as both `selecting` and `results` are false.
    pages()->setCurrentWidget(pages()->widget(selecting ? 0 : 1));
    // Each state offers exactly the commands that work in it: a log loads
    // only on drive selection, and a command a load or a save disabled comes
    // back with the next state.
    for (QPushButton* b : {refreshButton(), searchPartitions_, scanNow_, loadLog_}) {
        b->setVisible(selecting);
        b->setEnabled(selecting);
    }
    stopPartitions_->hide();
    for (QPushButton* b : {saveData_, saveLog_}) {
        b->setVisible(results);
        b->setEnabled(results);
    }
    backButton()->setEnabled(true);
    if (selecting) {
        panel_->tree()->setFocus();
        panel_->tree()->selectDriveItem(panel_->driveState().tree.root());
        panel_->tree()->reapplyImages();
    }
}

// refreshing_ is tested as well as listingRunning() because it stays set until onDrivesListed()
// has given the controls back.
bool TreeSearchScreen::partitionSearchBlocked() const {
    return scanRunning() || stopping() || panel_->listingRunning() || refreshing_ || logCommands_->loadRunning() ||
           partitionSearch_->running();
}

void TreeSearchScreen::partitionSearchStarted(const std::string& status) {
    // Nothing that would read or rebuild the drive list while the search
    // writes into it.
    for (QPushButton* b : selectionCommands()) b->setEnabled(false);
    panel_->tree()->setEnabled(false);
    panel_->attachButton()->setEnabled(false);
    rangeLabel()->clear();
    // The second argument keeps the scan's Stop button hidden; this search is ended by its own
    // button, shown next.
    setProgressVisible(true, false);
    stopPartitions_->show();
    stopPartitions_->setEnabled(true);
    setStatus(status);
}

// `total` and the positions given to showPartitionProgress() must be in the same unit. Those
// positions are absolute, not steps to be added.
void TreeSearchScreen::resetPartitionProgress(std::uint64_t total) { resetProgress(0, total, kSectorSize); }

void TreeSearchScreen::showPartitionProgress(std::uint64_t position, const std::string& text) {
    sectorLabel()->setText(QString::number(position));
    rangeLabel()->setText(QString::fromStdString(text));
    setProgress(position, true);
}

void TreeSearchScreen::partitionSearchEnded() {
    setProgressVisible(false);
    stopPartitions_->hide();
    for (QPushButton* b : selectionCommands()) b->setEnabled(true);
    panel_->tree()->setEnabled(true);
    panel_->attachButton()->setEnabled(true);
    // Focus comes after enabling, since a disabled widget does not accept it.
    panel_->tree()->setFocus();
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

}  // namespace salvage::gui
