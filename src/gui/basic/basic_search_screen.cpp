/*
 * Runs the Basic Search screen: the user picks a drive, scans it on a worker thread, then saves or
 * opens what was found. The choice in the drive panel becomes a BasicSelection, startBasicScan()
 * turns that into the target held in *state_, and the worker fills the same *state_ while timer
 * ticks on the GUI thread read its counters and refresh the results panel. The partition search,
 * the scan log commands and the save and open flows are separate objects that call back here to
 * lock and unlock buttons, because they share the drive tree or *state_ with the scan. A drive
 * listing, a scan and a partition search must therefore not overlap, and scanNow(),
 * rebuildDriveList() and partitionSearchBlocked() test for that before anything starts.
 */
#include "basic_search_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <filesystem>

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

using storage::DriveItemKind;

// Widgets are made first, then the helpers that take pointers to them, and showState() comes near
// the end because it touches the panel and every button. The lambdas capture `this` and look at
// members when they are called, not when they are connected.
CBasicSearch::CBasicSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : SearchScreenFrame(context, prompt, app::kBasicMode, app::SearchKind::Basic, parent),
      runner_([](storage::SectorReader& reader, search::BasicSearchState& state) {
          // Held as a callable, so scanNow() starts the scan without naming the scan function
          // itself.
          return search::runBasicScan(reader, state);
      }) {
    setObjectName("CBasicSearch");
    setWindowTitle(QString::fromStdString(context_.profile.productTitle) + QStringLiteral(" - Basic Search"));

    panel_ = new DriveSelectionPanel(context_, prompt_, app::kBasicMode);
    results_ = new ResultsPanel(context_, prompt_);
    pages()->addWidget(panel_);
    pages()->addWidget(results_);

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
        // In a dialog, Qt lets an auto-default button answer the Enter key. Turned off, so that
        // Enter pressed elsewhere cannot start a scan or a save.
        b->setAutoDefault(false);
        commandRow()->addWidget(b);
    }
    connect(scanNow_, &QPushButton::clicked, this, &CBasicSearch::scanNow);
    // Qt calls slots in the order they were connected, so saveDataRequested comes before the save
    // itself. The log button below is connected the same way.
    connect(saveData_, &QPushButton::clicked, this, &CBasicSearch::saveDataRequested);
    connect(saveData_, &QPushButton::clicked, this, &CBasicSearch::saveData);
    connect(saveLog_, &QPushButton::clicked, this, &CBasicSearch::saveLogRequested);
    logCommands_ = new ScanLogCommands(context_, prompt_, *this);
    logCommands_->setParent(this);
    // A log is a write like any other: never onto the drive being recovered.
    logCommands_->setPathCheck([this](const std::string& path) {
        // Resolved at the time of the check, because the target changes with each scan or loaded
        // log. A path the registry cannot resolve gives an empty source.
        const std::string source = context_.registry->resolve(state_->target.devicePath).value_or(std::string());
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // A bare file name has no parent folder: "scan.log" gives "", and "." then stands for the
        // working directory the file would land in.
        return save::destinationOnSource(folder.empty() ? "." : folder, source);
    });
    connect(saveLog_, &QPushButton::clicked, this, [this] { logCommands_->saveLog(); });
    connect(loadLog_, &QPushButton::clicked, this, [this] { logCommands_->loadLog(); });

    partitionSearch_ = new PartitionSearchCommands(context_, prompt_, *panel_, *this, this);
    connect(searchPartitions_, &QPushButton::clicked, partitionSearch_, &PartitionSearchCommands::start);
    connect(stopPartitions_, &QPushButton::clicked, partitionSearch_, &PartitionSearchCommands::stop);

    // The panel gets a function rather than values, so the guards reflect what is running at the
    // moment a selection is tried.
    panel_->setSelectionGuards([this] {
        app::SelectionGuards g;
        g.partitionSearchRunning = partitionSearch_->running();
        g.afterListingSearchRunning = partitionSearch_->afterListingRunning();
        g.scanRunning = scanRunning() || stopping();
        g.populateRunning = results_->populateRunning();
        g.holdsResults = scanCount() > 0;
        return g;
    });
    connect(panel_, &DriveSelectionPanel::drivesListed, this, &CBasicSearch::onDrivesListed);
    // An attached image joins the list as it stands: the machine's disks are
    // not looked up again, so the numbers already shown keep their disks.
    connect(panel_, &DriveSelectionPanel::imageAttached, this, [this] {
        // rebuildDriveList() reads this flag to decide whether the registry looks the disks up
        // again. It is lowered just around this one call, so later refreshes do look them up.
        rescanDevices_ = false;
        refreshDriveList();
        rescanDevices_ = true;
    });

    // Saving and opening what was found.
    saveFlow_ = new SaveFlow(context_, prompt_, this);
    openFlow_ = new OpenFlow(context_, prompt_, this);
    setOpeningCanceller([this] { return openFlow_->cancelOpening(); });
    connect(results_, &ResultsPanel::saveTreeRequested, this, &CBasicSearch::treeMenuSave);
    connect(
        results_, &ResultsPanel::saveRowsRequested, this,
        [this](std::vector<results::FileRow> rows, std::vector<std::size_t> selected) { saveRows(rows, selected); });
    connect(results_, &ResultsPanel::openRequested, this,
            [this](const results::FileRow& row) { openFlow_->openRow(*state_, row); });
    connect(openFlow_, &OpenFlow::folderRequested, this,
            [this](quint64 item) { results_->resultsTree()->selectTreeItem(static_cast<results::TreeItem>(item)); });
    const auto showStatus = [this](const QString& text) { setStatus(text.toStdString()); };
    connect(saveFlow_, &SaveFlow::busyChanged, this, &CBasicSearch::setBusy);
    connect(saveFlow_, &SaveFlow::statusTextChanged, this, showStatus);
    connect(openFlow_, &OpenFlow::busyChanged, this, &CBasicSearch::setBusy);
    connect(openFlow_, &OpenFlow::statusTextChanged, this, showStatus);

    showState(app::ScreenState::DriveSelection);
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

CBasicSearch::~CBasicSearch() {
    // The search writes the panel's drive state, which goes with the panel.
    partitionSearch_->stopAndWait();
    // The scan worker runs a lambda that holds `this` and writes *state_, so it has to end before
    // the members are destroyed.
    stopAllWorkers();
    // The panel's workers read the state, which goes before the child widgets do.
    results_->attach(nullptr);
}

void CBasicSearch::initialise() {
    context_.currentMode = app::kBasicMode;
    // The listing reports back through onDrivesListed(), where the work that needs a filled tree
    // continues.
    panel_->listAllDrives();
}

// Ends a drive listing, whoever asked for it: the first one, a refresh, or one made from the
// no-drive window. The last kind leaves the follow-up work to noDriveCheck(), which is still
// waiting in its window.
void CBasicSearch::onDrivesListed() {
    // Kept in a local because the flag is cleared just below, while the end of the method still
    // needs to know.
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
    // The check that the first show put off. It returns afterwards, so a refresh ending at the
    // same time does not run the check twice.
    if (checkAfterListing_) {
        checkAfterListing_ = false;
        noDriveCheck();
        return;
    }
    if (refreshed && !noDevice_) {
        // False means that there is no drive and the screen may be closing, so the tree is left
        // alone.
        if (!noDriveCheck()) return;
        if (isVisible()) panel_->tree()->reapplyImagesByText();
    }
}

void CBasicSearch::showEvent(QShowEvent* event) {
    SearchScreenFrame::showEvent(event);
    // Show events also come when a window is hidden and shown again; the flag keeps the start-up
    // work to the first one.
    if (firstShown_) return;
    firstShown_ = true;
    // Once, when the screen is first on show.
    QTimer::singleShot(0, this, [this] {
        // A scanning log chosen before the screen opened is loaded at once.
        if (!context_.pendingLogPath.empty()) {
            // A pending log replaces the drive check, so its results can be opened with no drive
            // present.
            logCommands_->loadLog(context_.pendingLogPath);
            return;
        }
        // The tree is not filled yet, so the answer would be wrong now; onDrivesListed() picks the
        // check up.
        if (panel_->listingRunning())
            checkAfterListing_ = true;
        else
            noDriveCheck();
    });
}

// Returns true when there is a drive to work with, at once or after the user found one through the
// window. On false the window is either already open further up the call stack or was declined,
// and in the latter case the screen has been told to leave.
bool CBasicSearch::noDriveCheck() {
    if (panel_->hasAnyDrive()) return true;
    if (noDevice_) return false;  // already on show
    raise();
    activateWindow();
    NoDeviceWindow window(context_, prompt_, this);
    window.setDriveLister([this] {
        panel_->listAllDrivesNow();
        return panel_->hasAnyDrive();
    });
    window.setListingBusy([this] { return panel_->listingRunning(); });
    // exec() runs its own event loop, so onDrivesListed() can be called while it waits. The
    // pointer tells such calls that the window is open, and it is cleared as soon as exec()
    // returns because the window lives on this stack frame.
    noDevice_ = &window;
    const int answer = window.exec();
    noDevice_ = nullptr;
    if (answer != QDialog::Accepted) {
        leaveScreen();
        return false;
    }
    // The first disk, or its first partition when it has one.
    const storage::DriveTree& tree = panel_->driveState().tree;
    const auto disks = tree.children(tree.physicalDrives());
    // Clearing first means that nothing stays selected when the tree lists drives but no physical
    // disk.
    panel_->tree()->selectDriveItem(storage::kNoDriveItem);
    if (!disks.empty()) {
        const auto partitions = tree.children(disks.front());
        panel_->tree()->selectDriveItem(partitions.empty() ? disks.front() : partitions.front());
    }
    panel_->tree()->setFocus();
    // onDrivesListed() skipped this while the window was open, so it is made up for here.
    partitionSearch_->startAfterListing();
    return true;
}

// Starts a new listing and locks the buttons that depend on the list. onDrivesListed() unlocks
// them when the listing is done.
void CBasicSearch::rebuildDriveList() {
    // The partition search writes the drive state the listing would rebuild.
    if (panel_->listingRunning() || partitionSearch_->running()) return;
    showPleaseWait();
    refreshButton()->setEnabled(false);
    scanNow_->setEnabled(false);
    // Set before the listing starts, so that onDrivesListed() recognises the refresh however soon
    // it is called.
    refreshing_ = true;
    if (rescanDevices_) context_.registry->refresh();
    // No listing was started, so the steps onDrivesListed() would take to unlock the screen are
    // taken here.
    if (!panel_->listAllDrives()) {
        refreshing_ = false;
        refreshButton()->setEnabled(true);
        scanNow_->setEnabled(true);
        hidePleaseWait();
    }
}

// Turns the panel's selection into something to scan, asking or telling the user where needed.
// `out` is meant for use only when the result is true: some refusals come after it has been filled
// in. The check runs twice, first on the kind of selection alone and then on the real range and
// device.
bool CBasicSearch::selectionToScan(search::BasicSelection& out) {
    const DriveSelection sel = panel_->selection();
    // With no item selected in the tree, the kind the panel reports is overridden, so the first
    // check sees that nothing is chosen.
    const DriveItemKind kind =
        panel_->tree()->selectedDriveItem() == storage::kNoDriveItem ? DriveItemKind::None : sel.kind;

    // The drive check comes before the logical-drive question and the range.
    app::ScanNowCheck check;
    check.selection = kind;
    check.endSector = 1;
    if (const auto verdict = app::checkScanNow(check); !verdict.start) {
        // A refusal may come without a message, and then the scan is dropped silently.
        if (!verdict.message.empty()) prompt_.tell(verdict.message);
        return false;
    }

    switch (kind) {
        case DriveItemKind::Partition:
            if (!sel.partition) return false;
            out = search::partitionSelection(sel.diskNumber, *sel.partition, fileSystemKind(sel.fileSystem),
                                             sel.diskSectors);
            break;
        case DriveItemKind::Disk: {
            // A whole disk is read as the file system its first sector holds.
            std::array<std::uint8_t, kSectorSize> sector{};
            FileSystemKind fileSystem = FileSystemKind::Unknown;
            // A failed read leaves the file system Unknown, the same as a first sector that is not
            // recognised, so both go on to the guess by size below.
            if (context_.reader.readSectors(1, storage::physicalDrivePath(sel.diskNumber), 0, sector.data(), false))
                fileSystem = fileSystemKind(storage::fileSystemOfFirstSector(sector));
            // Without a boot sector, a disk with no partition is read as
            // the file system its size suggests, as its details show it.
            if (fileSystem == FileSystemKind::Unknown && !diskHasPartitions())
                fileSystem = fileSystemKind(storage::guessFsBySize(0, sel.diskSectors));
            out = search::diskSelection(sel.diskNumber, fileSystem, sel.diskSectors);
            break;
        }
        case DriveItemKind::LogicalDrive: {
            if (!sel.info) return false;
            const int choice = panel_->chooseLogicalScan();
            // Any answer other than the two scans, such as closing the question, cancels without a
            // message.
            if (choice != DriveSelectionPanel::kLogicalScan && choice != DriveSelectionPanel::kPhysicalScan)
                return false;
            out = search::logicalSelection(*sel.info, choice == DriveSelectionPanel::kPhysicalScan, sel.diskSectors,
                                           sel.volumePath);
            break;
        }
        default:
            // Found file systems come with the partition search.
            prompt_.tell(app::msg::SelectDrive);
            return false;
    }

    // A range counts when its end lies past its start; otherwise the partition's bounds are used.
    // For example, rangeFirst 2048 and rangeEnd 4096 give sectors 2048 to 4096, while 0 and 0 fall
    // back to partitionStart and partitionEnd.
    const bool range = out.rangeEnd > out.rangeFirst;
    check.startSector = range ? out.rangeFirst : out.partitionStart;
    check.endSector = range ? out.rangeEnd : out.partitionEnd;
    // The end is cut to the disk's size: an end of 1,200,000 on a disk of 1,000,000 sectors
    // becomes 1,000,000. A size of 0 cuts nothing.
    if (out.diskSectors) check.endSector = std::min(check.endSector, out.diskSectors);
    check.deviceUsable = context_.reader.openDevice(out.devicePath) != nullptr;
    check.driveEmpty = kind == DriveItemKind::Disk && sel.diskSectors == 0;
    if (const auto verdict = app::checkScanNow(check); !verdict.start) {
        if (!verdict.message.empty()) prompt_.tell(verdict.message);
        return false;
    }
    // Tested last, so a problem with the device or the range is told before an unknown file
    // system.
    if (out.fileSystem == FileSystemKind::Unknown) {
        prompt_.tell(app::completionText(app::SearchKind::Basic, false, false));
        return false;
    }
    return true;
}

// Looks at the children of the selected tree item, so the answer is about a disk only while a disk
// is selected.
bool CBasicSearch::diskHasPartitions() {
    const storage::DriveItemId item = panel_->tree()->selectedDriveItem();
    return !panel_->driveState().tree.children(item).empty();
}

// Collects the panel's selection and the screen's settings in one value. scanNow() calls it before
// the worker starts, so scansBefore is read ahead of the new scan.
app::AutomaticSearchSelection CBasicSearch::automaticSearchSelection() {
    const DriveSelection sel = panel_->selection();
    app::AutomaticSearchSelection out;
    out.info = sel.info;
    out.disk = sel.diskNumber;
    out.item = panel_->tree()->selectedDriveItem();
    out.hasPartitions = diskHasPartitions();
    out.searchModeCode = context_.searchModeCode;
    out.scansBefore = scanCount();
    return out;
}

// Starts a scan of the current selection, or does nothing while other work uses the drives or the
// state. Everything the GUI sets in *state_ is set before the worker starts, as from then on both
// threads use it.
void CBasicSearch::scanNow() {
    if (scanRunning() || stopping() || panel_->listingRunning() || partitionSearch_->running()) return;
    search::BasicSelection selection;
    if (!selectionToScan(selection)) return;

    search::startBasicScan(*state_, selection);
    // Set after startBasicScan() has prepared the state for this selection. Selections other than
    // a hard disk get an empty AutomaticSearch.
    state_->automaticSearch =
        selection.selectionKind == SelectionKind::HardDisk
            ? app::automaticSearchOf(automaticSearchSelection(),
                                     app::partitionParamsFor(context_.reader, selection.diskNumber))
            : search::partitions::AutomaticSearch{};
    const fs::ScanTarget& t = state_->target;
    rangeLabel()->setText(QString::fromStdString(app::searchRangeText(t.firstSector, t.endSector)));
    sectorLabel()->setText(QString::number(t.firstSector));
    resetProgress(t.firstSector, t.endSector, kSectorSize);
    // Attached before the worker starts, so the panel already shows this state when the first
    // refresh tick comes.
    results_->attach(state_.get());
    results_->setScanRunning(true);
    startScanWorker([this] { runner_(context_.reader, *state_); });
}

app::SaveTrigger CBasicSearch::saveTrigger() const {
    app::SaveTrigger t;
    t.somethingFound = scanCount() > 0 && !state_->records.tree.empty();
    t.scanRunning = scanRunning() || stopping();
    const std::vector<results::TreeItem> roots = state_->records.tree.rootItems();
    // The first root stands for the whole tree. Any state but Unchecked counts, so a partly
    // checked root is enough, and the empty test keeps front() off an empty list.
    t.rootChecked = !roots.empty() && state_->records.tree.checkState(roots.front()) != results::CheckState::Unchecked;
    return t;
}

void CBasicSearch::saveData() {
    if (auto refusal = app::saveDataRefusal(saveTrigger())) {
        prompt_.tell(*refusal);
        return;
    }
    saveFlow_->saveTree(*state_);
}

void CBasicSearch::treeMenuSave() {
    bool refused = false;
    // A message and a refusal are separate here: the text may be just a notice, and saving goes on
    // unless `refused` was set.
    if (auto refusal = app::treeMenuSaveRefusal(saveTrigger(), refused)) prompt_.tell(*refusal);
    if (!refused) saveFlow_->saveTree(*state_);
}

// Saves the rows handed over by the list, so the checks on the tree are not needed; a running or
// stopping scan still prevents it.
void CBasicSearch::saveRows(const std::vector<results::FileRow>& rows, const std::vector<std::size_t>& selected) {
    if (scanRunning() || stopping()) {
        prompt_.tell(app::msg::ScanRunningSave);
        return;
    }
    saveFlow_->saveRows(*state_, rows, selected);
}

// Locks the results and the ways out of the screen while a save or an opening runs, and frees them
// when it ends. The save button is included, so a second save cannot be started from it meanwhile.
void CBasicSearch::setBusy(bool busy) {
    results_->setEnabled(!busy);
    for (QPushButton* b : {saveData_, saveLog_, backButton()}) b->setEnabled(!busy);
}

bool CBasicSearch::saveScanLog() { return logCommands_->saveLog(); }

// Shows a loaded log as if its scan had just ended. The panel is attached to the state before it
// is refreshed, since the refresh draws from what is attached.
void CBasicSearch::showResultsFromLog(const std::string& scanDescription) {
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

// Empties the results panel before the load goes on, and locks what would start a scan, list the
// drives, load another log or leave during it.
void CBasicSearch::logLoadStarted() {
    results_->clear();
    setStatus(app::msg::LoadingTree);
    for (QPushButton* b : {scanNow_, loadLog_, refreshButton(), backButton()}) b->setEnabled(false);
}

// The way back when a load does not end in results: it unlocks what logLoadStarted() locked and
// returns to the drive selection.
void CBasicSearch::restoreAfterLogLoad() {
    for (QPushButton* b : {scanNow_, loadLog_, refreshButton(), backButton()}) b->setEnabled(true);
    showState(app::ScreenState::DriveSelection);
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

void CBasicSearch::showLogPleaseWait() {
    saveData_->setEnabled(false);
    showPleaseWait();
}

void CBasicSearch::hideLogPleaseWait() {
    hidePleaseWait();
    saveData_->setEnabled(true);
}

void CBasicSearch::stopScanWork() { search::stopBasicScan(*state_); }

// The worker keeps counting while this runs, so the counters are read with load() and may be
// slightly apart from each other. scanEnded() calls it once more to show the final numbers.
void CBasicSearch::progressTick() {
    const auto& p = state_->progress;
    const std::uint64_t current = p.currentSector.load();
    sectorLabel()->setText(QString::number(current));
    setStatus(app::folderEntriesText(p.folderCount.load(), p.fileCount.load()));
    setProgress(current, true, p.fileSystem() == FileSystemKind::Exfat);
}

// Places newly found entries in the tree off the GUI thread, then queues the redraw to the GUI
// thread, where widgets may be touched.
void CBasicSearch::treeRefreshTick() {
    treeRefreshSlot_.start([this] {
        search::placeIncrementally(*state_);
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The job posts this call as its last step and may not have returned yet; waiting
                // lets it finish before the panel reads the tree. The scan may also have ended in
                // between, and then scanEnded() does the refresh.
                treeRefreshSlot_.wait();
                if (scanRunning()) results_->refreshFromScan();
            },
            Qt::QueuedConnection);
    });
}

void CBasicSearch::scanEnded() {
    // A placing job may still be changing the tree, so it is waited for before the tree is read or
    // shown.
    treeRefreshSlot_.wait();
    progressTick();
    results_->setScanRunning(false);
    results_->refreshFromScan();
    if (!state_->message.empty()) prompt_.tell(state_->message);
    // Both must hold: the scan did not report an empty result, and the tree has something to show.
    const bool found = !state_->nothingFound.load() && !state_->records.tree.empty();
    finishSearch(found);
}

app::ScreenActivity CBasicSearch::activity() const {
    app::ScreenActivity a;
    a.scanRunning = scanRunning() || stopping();
    a.populateRunning = results_->populateRunning();
    a.scanCount = scanCount();
    a.resultsPresent = !state_->records.tree.empty();
    a.logLoaded = logLoaded_;
    a.logLoadRunning = logCommands_->loadRunning();
    return a;
}

void CBasicSearch::clearResults() {
    logLoaded_ = false;
    // The panel lets go of its content before the records it was built from are cleared.
    results_->clear();
    state_->records.clearAll();
    state_->message.clear();
}

// Switches the page and the buttons to match a state. Any state other than DriveSelection shows
// the results page, but the save buttons appear in Results alone.
void CBasicSearch::showState(app::ScreenState state) {
    const bool selecting = state == app::ScreenState::DriveSelection;
    const bool results = state == app::ScreenState::Results;
    // The cast gives both branches of the conditional one type, as the two panels are different
    // classes.
    pages()->setCurrentWidget(selecting ? static_cast<QWidget*>(panel_) : results_);
    // Each state offers exactly the commands that work in it: a log loads
    // only on drive selection, and a command a load or a save disabled comes
    // back with the next state.
    for (QPushButton* b : {refreshButton(), searchPartitions_, scanNow_, loadLog_}) {
        b->setVisible(selecting);
        b->setEnabled(selecting);
    }
    // Hidden in all states; partitionSearchStarted() shows it for as long as a search runs.
    stopPartitions_->hide();
    for (QPushButton* b : {saveData_, saveLog_}) {
        b->setVisible(results);
        b->setEnabled(results);
    }
    backButton()->setEnabled(true);
    if (selecting) {
        panel_->tree()->setFocus();
        // Selecting the root leaves no drive chosen, so an earlier choice is not scanned by
        // accident.
        panel_->tree()->selectDriveItem(panel_->driveState().tree.root());
        panel_->tree()->reapplyImagesByText();
    }
}

// Includes refreshing_ besides listingRunning(), because the flag goes up before the registry
// refresh and the listing begin.
bool CBasicSearch::partitionSearchBlocked() const {
    return scanRunning() || stopping() || panel_->listingRunning() || refreshing_ || logCommands_->loadRunning() ||
           partitionSearch_->running();
}

void CBasicSearch::partitionSearchStarted(const std::string& status) {
    // Nothing that would read or rebuild the drive list while the search
    // writes into it.
    for (QPushButton* b : {searchPartitions_, scanNow_, refreshButton(), loadLog_, backButton()}) b->setEnabled(false);
    panel_->tree()->setEnabled(false);
    panel_->attachButton()->setEnabled(false);
    rangeLabel()->clear();
    setProgressVisible(true, false);
    stopPartitions_->show();
    stopPartitions_->setEnabled(true);
    setStatus(status);
}

// Progress counts from 0 to `total` in sectors, using the same bar as a scan.
void CBasicSearch::resetPartitionProgress(std::uint64_t total) { resetProgress(0, total, kSectorSize); }

// Borrows the scan's labels: the position goes where the current sector is shown, and the text
// takes the place of the range.
void CBasicSearch::showPartitionProgress(std::uint64_t position, const std::string& text) {
    sectorLabel()->setText(QString::number(position));
    rangeLabel()->setText(QString::fromStdString(text));
    setProgress(position, true);
}

// Undoes partitionSearchStarted(). It does not go through showState(), which would move the
// selection to the root, so the user's place in the tree is not reset here.
void CBasicSearch::partitionSearchEnded() {
    setProgressVisible(false);
    stopPartitions_->hide();
    for (QPushButton* b : {searchPartitions_, scanNow_, refreshButton(), loadLog_, backButton()}) b->setEnabled(true);
    panel_->tree()->setEnabled(true);
    panel_->attachButton()->setEnabled(true);
    panel_->tree()->setFocus();
    setStatus(app::driveSelectionHint(offersPartitionSearch()));
}

}  // namespace salvage::gui
