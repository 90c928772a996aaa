#include "gui/signature/carve_screen.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/carve_screen_texts.h"
#include "app/deep_scan_start.h"
#include "app/open_file.h"
#include "app/scan_texts.h"
#include "app/sector_fields.h"
#include "common/bytes.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/drives/no_device_window.h"
#include "gui/save/save_browse.h"
#include "gui/widgets/sector_range_fields.h"
#include "save/destination_check.h"
#include "search/scan_request.h"
#include "storage/drive_tree.h"

namespace salvage::gui {

namespace sig = search::signature;

namespace {

// How often the worker's queue of closed files is emptied into the view.
constexpr int kDrainMs = 100;

}  // namespace

CarveScreen::CarveScreen(app::AppContext& context, app::Prompt& prompt, SearchMode mode, sig::CarveFamily family,
                         QWidget* parent)
    : SearchScreenFrame(context, prompt, mode, parent),
      family_(family),
      modeName_(app::carveModeName(mode, context.profile)),
      hooks_(systemSaveHooks()) {
    // Page 0: the drive and the range.
    auto* drivePage = new QWidget;
    auto* driveColumn = new QVBoxLayout(drivePage);
    driveColumn->setContentsMargins(0, 0, 0, 0);
    panel_ = new DriveSelectionPanel(context_, prompt_, mode);
    driveColumn->addWidget(panel_, 1);
    rangeBox_ = new QWidget;
    auto* rangeRow = new QVBoxLayout(rangeBox_);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    range_ = new SectorRangeFields(prompt_);
    range_->setObjectName("sectorRange");
    rangeRow->addWidget(range_);
    driveColumn->addWidget(rangeBox_);
    rangeBox_->hide();
    pages()->addWidget(drivePage);

    // Page 1: destination, information, thorough pass, and the mode's own.
    auto* optionsPage = new QWidget;
    auto* optionsRow = new QHBoxLayout(optionsPage);
    optionsRow->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    auto* destinationBox = new QGroupBox(QStringLiteral("Destination"));
    auto* destinationColumn = new QVBoxLayout(destinationBox);
    auto* destinationLabel = new QLabel(QString::fromStdString(app::destinationLabelText(context_.profile.productTitle)));
    destinationLabel->setWordWrap(true);
    destinationColumn->addWidget(destinationLabel);
    auto* destinationRow = new QHBoxLayout;
    destination_edit_ = new QLineEdit;
    destination_edit_->setObjectName("destination");
    browse_ = new QPushButton(QStringLiteral("Browse"));
    browse_->setObjectName("browse");
    browse_->setAutoDefault(false);
    destinationRow->addWidget(destination_edit_, 1);
    destinationRow->addWidget(browse_);
    destinationColumn->addLayout(destinationRow);
    left->addWidget(destinationBox);
    information_ = new QTreeWidget;
    information_->setObjectName("informationList");
    information_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    information_->setRootIsDecorated(false);
    information_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    left->addWidget(information_, 1);
    thorough_ = new QCheckBox(QString::fromUtf8(app::msg::ThoroughCheck));
    thorough_->setObjectName("thorough");
    left->addWidget(thorough_);
    // Off by default: the files keep the searches' own names.
    nameByDate_ = new QCheckBox(QString::fromUtf8(app::msg::NameByDateCheck));
    nameByDate_->setObjectName("nameByDate");
    left->addWidget(nameByDate_);
    foldDuplicates_ = new QCheckBox(QString::fromUtf8(app::msg::FoldDuplicatesCheck));
    foldDuplicates_->setObjectName("foldDuplicates");
    left->addWidget(foldDuplicates_);
    auto* algorithm = new QLabel(QString::fromUtf8(app::msg::AlgorithmText).trimmed());
    algorithm->setWordWrap(true);
    left->addWidget(algorithm);
    optionsRow->addLayout(left, 3);
    optionsExtra_ = new QVBoxLayout;
    optionsRow->addLayout(optionsExtra_, 2);
    pages()->addWidget(optionsPage);

    // Page 2: the search and its results.
    auto* searchPage = new QWidget;
    resultsLayout_ = new QVBoxLayout(searchPage);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    step_ = new QLabel;
    step_->setObjectName("step");
    resultsLayout_->addWidget(step_);
    clearNote_ = new QLabel;
    clearNote_->setObjectName("clearingNote");
    clearNote_->setWordWrap(true);
    clearNote_->hide();
    resultsLayout_->addWidget(clearNote_);
    pages()->addWidget(searchPage);

    next_ = new QPushButton(QStringLiteral("Next"));
    next_->setObjectName("next");
    openFolder_ = new QPushButton(QString::fromUtf8(app::kOpenContainingFolder));
    openFolder_->setObjectName("openContainingFolder");
    openReport_ = new QPushButton(QString::fromUtf8(app::msg::OpenReport));
    openReport_->setObjectName("openReport");
    for (QPushButton* b : {openReport_, openFolder_, next_}) {
        b->setAutoDefault(false);
        commandRow()->addWidget(b);
    }
    stopButton()->setText(QStringLiteral("Stop Search"));

    connect(next_, &QPushButton::clicked, this, &CarveScreen::next);
    connect(browse_, &QPushButton::clicked, this, &CarveScreen::browse);
    connect(openFolder_, &QPushButton::clicked, this, &CarveScreen::openContainingFolder);
    connect(openReport_, &QPushButton::clicked, this, &CarveScreen::openReport);
    connect(panel_, &DriveSelectionPanel::itemShown, this, &CarveScreen::showSelectionControls);
    connect(panel_, &DriveSelectionPanel::drivesListed, this, [this] {
        refreshButton()->setEnabled(true);
        emit drivesListed();
        if (checkAfterListing_) {
            checkAfterListing_ = false;
            noDriveCheck();
        }
    });
    panel_->setSelectionGuards([this] {
        app::SelectionGuards g;
        g.scanRunning = searchRunning();
        return g;
    });

    drainTimer_.setInterval(kDrainMs);
    connect(&drainTimer_, &QTimer::timeout, this, &CarveScreen::drainQueue);

    showPage(DrivePage);
    setStatus(app::driveSelectionHint(false, true));
}

CarveScreen::~CarveScreen() { stopAllWorkers(); }

void CarveScreen::initialise() {
    context_.currentMode = mode_;
    panel_->listAllDrives();
}

// A widget gets a show event whenever it is shown again, so firstShown_ limits the drive check to
// the first one. The zero timer defers the check to the event loop, since its modal window would
// otherwise run inside the show event.
void CarveScreen::showEvent(QShowEvent* event) {
    SearchScreenFrame::showEvent(event);
    if (firstShown_) return;
    firstShown_ = true;
    // Once, when the screen is first on show.
    QTimer::singleShot(0, this, [this] {
        // While drives are still being listed, an empty tree proves nothing, so the decision is
        // left to the drivesListed handler.
        if (panel_->listingRunning())
            checkAfterListing_ = true;
        else
            noDriveCheck();
    });
}

// False also comes back while the window of an earlier call is still open, so false alone does not
// mean that the screen was left.
bool CarveScreen::noDriveCheck() {
    if (panel_->hasAnyDrive()) return true;
    if (noDevice_) return false;  // already on show
    if (!panel_->waitForADrive(this, noDevice_)) {
        leaveScreen();
        return false;
    }
    return true;
}

void CarveScreen::showPage(Page page) {
    page_ = page;
    pages()->setCurrentIndex(page);
    const bool running = searchRunning();
    next_->setVisible(page != SearchPage);
    next_->setEnabled(!running);
    refreshButton()->setVisible(page == DrivePage);
    openFolder_->setVisible(page == SearchPage);
    openFolder_->setEnabled(page == SearchPage && !running);
    openReport_->setVisible(page == SearchPage);
    openReport_->setEnabled(page == SearchPage && app::canOpenReport(running, reportPage_));
    backButton()->setEnabled(!running);
    if (page == DrivePage) {
        panel_->tree()->setFocus();
    } else if (page == OptionsPage) {
        destination_edit_->setFocus();
    }
}

void CarveScreen::showSelectionControls() {
    const auto values = panel_->rangeFieldValues();
    if (!values) {
        rangeBox_->hide();
        return;
    }
    range_->setRangeFields(values->start, values->end, values->min, values->max);
    rangeBox_->show();
}

// A page is left only when its checks pass; a refusal keeps it on show. On SearchPage this does
// nothing.
void CarveScreen::next() {
    if (searchRunning()) return;
    if (page_ == DrivePage) {
        if (!leaveDrivePage()) return;
        optionsPageShowing();
        showPage(OptionsPage);
        setStatus(app::destinationPageStatus(context_.programBaseName, modeName_));
    } else if (page_ == OptionsPage) {
        startSearch();
    }
}

bool CarveScreen::leaveDrivePage() {
    DriveSelection sel = panel_->selection();
    const storage::DriveItemId item = panel_->tree()->selectedDriveItem();
    const DriveItemKind kind = item == storage::kNoDriveItem ? DriveItemKind::None : sel.kind;
    std::uint64_t limit = sel.diskSectors;
    switch (kind) {
        case DriveItemKind::Partition:
            if (!sel.partition) return false;
            break;
        case DriveItemKind::Disk:
            break;
        case DriveItemKind::LogicalDrive:
            if (!sel.info) return false;
            // Carving reads a logical drive through its own device.
            sel.logicalDriveOnDisk = false;
            limit = app::parseSector(sel.info->sectorsText).value_or(0);
            break;
        default:
            prompt_.tell(app::msg::SelectDrive);
            return false;
    }
    // Carving reads no file system: the request gives the device to read.
    sel.fileSystemChoice = FileSystemKind::Unknown;
    const std::string devicePath = search::ScanRequest::from(sel, context_.reader).target.devicePath;
    const app::DeepRange range = app::deepRangeFromFields(range_->startText(), range_->endText(), limit);
    if (!range.refusal.empty()) {
        prompt_.tell(range.refusal);
        return false;
    }
    if (!context_.reader.openDevice(devicePath)) {
        prompt_.tell(app::msg::DriveUnavailable);
        return false;
    }
    devicePath_ = devicePath;
    sourceFile_ = context_.registry->resolve(devicePath).value_or(std::string());
    firstSector_ = range.first;
    endSector_ = range.end;

    app::CarveSearchSummary summary{modeName_,    kind,       sel.fileSystem,
                                    firstSector_, endSector_, panel_->driveState().tree.text(item)};
    information_->clear();
    for (const auto& [name, value] : app::informationRows(summary))
        information_->addTopLevelItem(
            new QTreeWidgetItem(QStringList{QString::fromStdString(name), QString::fromStdString(value)}));
    return true;
}

void CarveScreen::startSearch() {
    if (firstSector_ >= endSector_) {
        prompt_.tell(app::msg::EndBeforeStart);
        return;
    }
    destination_ = app::prepareCarveDestination(destination_edit_->text().toStdString(), context_.programBaseName,
                                                modeName_, sourceFile_, sysfsRoot_);
    if (!destination_.refusal.empty()) {
        prompt_.tell(destination_.refusal);
        return;
    }
    clearResults();
    if (auto refusal = prepareSearch()) {
        prompt_.tell(*refusal);
        return;
    }
    thoroughWanted_ = thorough_->isChecked();
    choices_ = {nameByDate_->isChecked(), foldDuplicates_->isChecked()};
    reportPage_.clear();
    types_ = sig::TypeList{};
    counters_.general = 0;
    counters_.thorough = 0;
    counters_.folded = 0;
    progress_ = std::make_unique<ScanProgress>();
    progress_->reset(firstSector_, endSector_);
    destinationFailed_ = false;
    deviceFailed_ = false;
    passRunning_ = 0;

    rangeLabel()->setText(QString::fromStdString(app::searchRangeText(firstSector_, endSector_)));
    sectorLabel()->setText(QString::number(firstSector_));
    resetProgress(firstSector_, endSector_, kSectorSize);
    step_->setText(QString::fromUtf8(app::msg::GeneralStep));
    page_ = SearchPage;
    if (!startScanWorker([this] { runSearch(); })) return;
    setStatus(app::msg::HowToStop);
    drainTimer_.start();
}

void CarveScreen::runSearch() {
    sig::CarveRequest request;
    request.devicePath = devicePath_;
    request.startSector = firstSector_;
    request.endSector = endSector_;
    request.outputRoot = destination_.root;
    request.family = family_;
    app::applyCarveChoices(choices_, request, duplicates_);
    sig::CarvePassKind pass = sig::CarvePassKind::General;
    sig::CarveHooks hooks;
    hooks.carved = [this, &pass](const sig::CarvedFile& file) {
        if (observer_) observer_(file);
        std::lock_guard lock(queueLock_);
        queue_.push_back({file, pass});
    };
    // Nobody to ask on this thread: read again while the device still opens.
    hooks.mediaRemoved = [this] {
        return context_.reader.openDevice(devicePath_) ? sig::MediaAction::Retry : sig::MediaAction::Cancel;
    };
    for (sig::CarvePassKind kind : {sig::CarvePassKind::General, sig::CarvePassKind::Thorough}) {
        if (kind == sig::CarvePassKind::Thorough && (!thoroughWanted_ || progress_->stopping())) break;
        const sig::DefinitionList list = passList(kind);
        if (list.records.empty()) continue;
        pass = kind;
        request.pass = kind;
        passRunning_ = kind == sig::CarvePassKind::General ? 1 : 2;
        progress_->currentSector = firstSector_;
        const sig::CarvePassResult result =
            sig::carvePass(context_.reader, request, list, types_, counters_, *progress_, hooks);
        if (!result.deviceOpened) {
            deviceFailed_ = true;
            break;
        }
        if (result.destinationFailed) {
            destinationFailed_ = true;
            break;
        }
        if (result.stopped) break;
    }
    passRunning_ = 0;
}

// Only raises a flag and returns; the worker may go on for a while, and searchRunning() covers
// that time through stopping().
void CarveScreen::stopScanWork() { progress_->stopRequested = true; }

// When passRunning_ is 0 the step label keeps its text, which is why scanEnded() clears the label
// after its last call of this.
void CarveScreen::progressTick() {
    const std::uint64_t current = progress_->currentSector.load();
    sectorLabel()->setText(QString::number(current));
    setProgress(current, true, true);
    const int pass = passRunning_.load();
    if (pass == 1) step_->setText(QString::fromUtf8(app::msg::GeneralStep));
    if (pass == 2) step_->setText(QString::fromUtf8(app::msg::ThoroughStep));
}

void CarveScreen::drainQueue() {
    std::vector<ReportedFile> files;
    {
        std::lock_guard lock(queueLock_);
        files.swap(queue_);
    }
    for (const ReportedFile& f : files) {
        // A folded file was not written: the report lists it, the view not.
        if (!f.file.duplicateOf.empty()) {
            folded_.push_back(f);
            continue;
        }
        reported_.push_back(f);
        reportCarvedFile(f);
    }
}

// Files that arrive during a clearing pause are held in order. The file that triggers the clearing
// is held first, so it heads the list and is shown before the later ones once the view is empty.
void CarveScreen::reportCarvedFile(const ReportedFile& file) {
    if (scanStopRequested()) return;
    if (clearingPending_) {
        heldDuringClearing_.push_back(file);
        return;
    }
    if (app::clearBeforeAdding(itemsShown())) {
        heldDuringClearing_.push_back(file);
        clearForMore();
        return;
    }
    addToView(file);
}

// Announces the clearing, disables the pages and empties the view after clearingPauseMs_. The
// search is not paused: files found meanwhile collect in heldDuringClearing_ and are reported
// again at the end.
void CarveScreen::clearForMore() {
    clearingPending_ = true;
    auto* window = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setObjectName("clearingWindow");
    // The window is deleted when it closes, even if the user closes it early. clearing_ is a
    // QPointer for that reason and is tested before use.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(window);
    column->addWidget(new QLabel(QString::fromUtf8(clearingTitle())));
    auto* note = new QLabel(QString::fromUtf8(clearingNote()));
    note->setWordWrap(true);
    column->addWidget(note);
    window->setWindowTitle(QString::fromStdString(context_.profile.productTitle));
    window->show();
    clearing_ = window;
    clearNote_->setText(QString::fromUtf8(clearingNote()));
    clearNote_->show();
    pages()->setEnabled(false);
    // The number ties the timer to this clearing. If this is round 3 and clearResults() runs
    // during the pause, clearingRound_ becomes 4 and the callback returns without touching the
    // view of a later search.
    const int round = ++clearingRound_;
    QTimer::singleShot(clearingPauseMs_, this, [this, round] {
        if (round != clearingRound_) return;
        clearView();
        if (clearing_) clearing_->close();
        pages()->setEnabled(true);
        // Must be reset before the held files are reported, or reportCarvedFile() would put every
        // one of them back on hold.
        clearingPending_ = false;
        std::vector<ReportedFile> held;
        // The list is moved out because the loop can add to heldDuringClearing_ again: if the view
        // fills up once more, the remaining files are held for the next round.
        held.swap(heldDuringClearing_);
        for (const ReportedFile& f : held) reportCarvedFile(f);
    });
}

void CarveScreen::scanEnded() {
    drainQueue();
    drainTimer_.stop();
    progressTick();
    step_->clear();
    // A destination that failed is told by the completion message.
    if (deviceFailed_)
        prompt_.tell(app::msg::DriveUnavailable, app::PromptIcon::Warning);
    // The page of what was found, also after Stop.
    if (!destination_.root.empty() && !deviceFailed_) {
        std::vector<sig::CarvedFile> files;
        for (const auto* list : {&reported_, &folded_})
            for (const ReportedFile& f : *list) files.push_back(f.file);
        const app::CarveReportOutcome outcome = app::writeSearchReport(destination_.root, files);
        reportPage_ = outcome.page;
        if (!outcome.failure.empty()) prompt_.tell(outcome.failure, app::PromptIcon::Warning);
    }
    finishSearch(true);
}

std::string CarveScreen::completionMessage(bool found) const {
    if (destinationFailed_) return app::carveDestinationFailedText(reported_.size());
    return SearchScreenFrame::completionMessage(found);
}

std::string CarveScreen::resultsStatus() const { return app::msg::ViewRecovered; }

// Scanning and Results share a page, yet showPage() is needed for both because the buttons depend
// on whether the search still runs.
void CarveScreen::showState(app::ScreenState state) {
    switch (state) {
        case app::ScreenState::DriveSelection:
            showPage(DrivePage);
            break;
        case app::ScreenState::Scanning:
        case app::ScreenState::Results:
            showPage(SearchPage);
            break;
    }
}

// Leaving SearchPage keeps the device open and the destination text in place, so another search
// can start from OptionsPage. Leaving OptionsPage clears the text and closes the device.
void CarveScreen::back() {
    if (searchRunning()) return;
    switch (page_) {
        case SearchPage:
            clearResults();
            // The screen state before a search is DriveSelection, which showState() maps to
            // DrivePage. showPage(OptionsPage) follows this call so that the user goes back one
            // page and not two.
            machine_.backToDriveSelection();
            setProgressVisible(false);
            showPage(OptionsPage);
            setStatus(app::destinationPageStatus(context_.programBaseName, modeName_));
            return;
        case OptionsPage:
            information_->clear();
            destination_edit_->clear();
            context_.reader.closeDevice();
            showPage(DrivePage);
            setStatus(app::driveSelectionHint(false, true));
            return;
        case DrivePage:
            leaveScreen();
            return;
    }
}

void CarveScreen::clearResults() {
    ++clearingRound_;
    clearingPending_ = false;
    heldDuringClearing_.clear();
    if (clearing_) clearing_->close();
    pages()->setEnabled(true);
    {
        std::lock_guard lock(queueLock_);
        queue_.clear();
    }
    reported_.clear();
    folded_.clear();
    reportPage_.clear();
    clearNote_->hide();
    clearView();
    resultsCleared();
}

// The button normally comes back with the panel's drivesListed signal. If the listing could not be
// started, that signal is not to be waited for, so the button is enabled here.
void CarveScreen::rebuildDriveList() {
    if (panel_->listingRunning()) return;
    refreshButton()->setEnabled(false);
    context_.registry->refresh();
    if (!panel_->listAllDrives()) refreshButton()->setEnabled(true);
}

app::ScreenActivity CarveScreen::activity() const {
    app::ScreenActivity a;
    a.scanRunning = searchRunning();
    return a;
}

void CarveScreen::browse() {
    if (searchRunning()) return;
    // Gives the dialog the refusal text for a folder, or nullopt to accept it; the test against
    // the source device comes first. A path typed by hand does not pass through here and is
    // checked in startSearch().
    const auto check = [this](const std::string& folder) -> std::optional<std::string> {
        if (auto refusal = save::destinationOnSource(folder, sourceFile_, sysfsRoot_)) return refusal;
        return save::checkDestination(folder);
    };
    CSaveBrowse dialog(prompt_, hooks_.chooseFolder, check, this);
    if (dialog.exec() != QDialog::Accepted || dialog.destinationRoot().empty()) return;
    destination_edit_->setText(QString::fromStdString(dialog.destinationRoot()));
    // Accepting a folder counts as pressing Next, so on OptionsPage the search starts without
    // another click.
    next();
}

// The root is empty until a destination has been prepared, and then there is nothing to open.
void CarveScreen::openContainingFolder() {
    if (searchRunning() || destination_.root.empty()) return;
    openPath(destination_.root.string(), true);
}

void CarveScreen::openReport() {
    if (!app::canOpenReport(searchRunning(), reportPage_)) return;
    openPath(reportPage_.string(), false);
}

// Does nothing when no opener is set. A failure message names a folder by its full path but a file
// by its name alone: /out/photos/a.jpg appears as a.jpg. An empty failure text means that nothing
// is shown.
void CarveScreen::openPath(const std::string& path, bool folder) {
    if (!hooks_.openInShell) return;
    const platform::ShellOpenResult result = hooks_.openInShell(path);
    if (result.opened) return;
    const std::string shown = folder ? path : std::filesystem::path(path).filename().string();
    const std::string text = app::shellFailureText(result.outcome, shown, folder);
    if (!text.empty()) prompt_.tell(text, app::PromptIcon::Warning);
}

}  // namespace salvage::gui
