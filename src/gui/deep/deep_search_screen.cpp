#include "gui/deep/deep_search_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/deep_scan_start.h"
#include "app/mode_layout.h"
#include "app/partition_params.h"
#include "app/partition_search_start.h"
#include "app/scan_texts.h"
#include "app/sector_fields.h"
#include "app/unclaimed_carving.h"
#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/driver.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/widgets/sector_range_fields.h"
#include "platform/volume_probe.h"
#include "search/partitions/logical_drive_search.h"
#include "search/scan_request.h"
#include "storage/drive_tree.h"
#include "storage/format_size.h"

namespace salvage::gui {

namespace {

// Every fifth tick the sector label also names how far into the device the
// sweep has come.
constexpr unsigned kSizeTickEvery = 5;

}  // namespace

CDeepSearch::CDeepSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : TreeSearchScreen(context, prompt, SearchMode::Deep, std::make_unique<search::DeepSearchState>(),
                       scanlog::kDeepScreen, parent),
      deep_(static_cast<search::DeepSearchState*>(state_.get())),
      runner_([](storage::SectorReader& reader, search::DeepSearchState& state) {
          return search::runDeepScan(reader, state);
      }) {
    setObjectName("CDeepSearch");
    setWindowTitle(QString::fromStdString(context_.profile.productTitle) + QStringLiteral(" - Deep Search"));

    // Under the drive panel: the file system to look for, and the range.
    controls_ = new QWidget;
    auto* rows = new QVBoxLayout(controls_);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* fsRow = new QHBoxLayout;
    fileSystemLabel_ = new QLabel(QString::fromUtf8(app::kFileSystemListLabel));
    fileSystems_ = new QComboBox;
    fileSystems_->setObjectName("deepFileSystem");
    for (const char* name : app::kDeepFileSystems) fileSystems_->addItem(QString::fromUtf8(name));
    fileSystems_->setCurrentText(QString::fromUtf8(app::kUnknownFileSystem));
    fsRow->addWidget(fileSystemLabel_);
    fsRow->addWidget(fileSystems_);
    fsRow->addStretch(1);
    rows->addLayout(fsRow);
    range_ = new SectorRangeFields(prompt_);
    range_->setObjectName("sectorRange");
    rows->addWidget(range_);
    carveUnclaimed_ = new QCheckBox(QString::fromUtf8(app::kCarveUnclaimedLabel));
    carveUnclaimed_->setObjectName("carveUnclaimedBox");
    carveUnclaimed_->setToolTip(QString::fromUtf8(app::kCarveUnclaimedTip));
    rows->addWidget(carveUnclaimed_);
    selectionPageLayout()->addWidget(controls_);
    setRangeControlsVisible(false);

    connect(drivePanel(), &DriveSelectionPanel::itemShown, this, &CDeepSearch::showSelectionControls);
    // A Basic Search that advised Deep Search handed its selection over: it
    // is scanned once the drives are listed and the screen is on show.
    connect(this, &TreeSearchScreen::drivesListed, this, [this] {
        if (context_.pendingDeepSearch) QTimer::singleShot(0, this, &CDeepSearch::startHandedOverSearch);
    });
    showState(app::ScreenState::DriveSelection);
}

void CDeepSearch::startHandedOverSearch() {
    const auto handOver = std::exchange(context_.pendingDeepSearch, std::nullopt);
    if (!handOver || scanRunning()) return;
    const storage::DriveTree& tree = drivePanel()->driveState().tree;
    storage::DriveItemId item = tree.findDiskItem(handOver->diskNumber, tree.physicalDrives());
    if (item == storage::kNoDriveItem) return;
    if (handOver->partitionNumber != 0) {
        storage::DriveItemId partition = storage::kNoDriveItem;
        for (const storage::DriveItemId child : tree.children(item)) {
            const auto shown = tree.item(child);
            if (shown && shown->kind == DriveItemKind::Partition && shown->partitionNumber == handOver->partitionNumber)
                partition = child;
        }
        if (partition == storage::kNoDriveItem) return;
        item = partition;
    }
    drivePanel()->tree()->selectDriveItem(item);
    fileSystems_->setCurrentText(
        QString::fromStdString(app::deepFileSystemChoice(fileSystemName(handOver->fileSystem))));
    scanNow();
}

CDeepSearch::~CDeepSearch() {
    shutDown();
    if (jobs_) jobs_->stop();
}

void CDeepSearch::setRangeControlsVisible(bool visible) { controls_->setVisible(visible); }

void CDeepSearch::showSelectionControls() {
    const DriveSelection sel = drivePanel()->selection();
    if (sel.kind == DriveItemKind::Recognised) {
        const auto found = recognised(drivePanel()->tree()->selectedDriveItem());
        if (!found) {
            setRangeControlsVisible(false);
            return;
        }
        const std::uint64_t sectors = app::parseSector(found->drive->sectorsText).value_or(0);
        const results::FoundFileSystem& fileSystem = found->fileSystem;
        fileSystems_->setCurrentText(
            QString::fromStdString(app::deepFileSystemChoice(fileSystemName(fileSystem.type))));
        range_->setRangeFields(fileSystem.startSector, std::min(fileSystem.endSector, sectors), 0, sectors);
        setRangeControlsVisible(true);
        return;
    }
    const auto values = drivePanel()->rangeFieldValues();
    if (!values) {
        // A partition the disk table no longer holds leaves the controls as they are.
        if (sel.kind != DriveItemKind::Partition) setRangeControlsVisible(false);
        return;
    }
    fileSystems_->setCurrentText(QString::fromStdString(app::deepFileSystemChoice(sel.fileSystem)));
    range_->setRangeFields(values->start, values->end, values->min, values->max);
    setRangeControlsVisible(!partitionSearch()->afterListingRunning());
}

std::optional<CDeepSearch::Recognised> CDeepSearch::recognised(storage::DriveItemId item) const {
    const storage::DriveTree& tree = drivePanel()->driveState().tree;
    const auto shown = tree.item(item);
    if (!shown) return std::nullopt;
    Recognised out;
    out.drive = tree.info(shown->parent);
    if (!out.drive) return std::nullopt;
    out.volumePath = platform::volumeDevicePath(*context_.registry, out.drive->driveText);
    for (const auto& found : foundFileSystems_.rows()) {
        if (found.item == item && found.volumePath == out.volumePath) {
            out.fileSystem = found;
            return out;
        }
    }
    return std::nullopt;
}

bool CDeepSearch::targetToScan(fs::ScanTarget& target, std::string& description) {
    DriveSelectionPanel* panel = drivePanel();
    const DriveSelection sel = panel->selection();
    const storage::DriveItemId item = panel->tree()->selectedDriveItem();
    const DriveItemKind kind = item == storage::kNoDriveItem ? DriveItemKind::None : sel.kind;

    app::ScanNowCheck check;
    check.selection = kind;
    check.endSector = 1;
    if (const auto verdict = app::checkScanNow(check); !verdict.start) {
        if (!verdict.message.empty()) prompt_.tell(verdict.message);
        return false;
    }
    if (kind != DriveItemKind::Disk && kind != DriveItemKind::Partition && kind != DriveItemKind::LogicalDrive &&
        kind != DriveItemKind::Recognised) {
        prompt_.tell(app::msg::SelectDrive);
        return false;
    }

    const std::string chosen = fileSystems_->currentText().toStdString();
    if (chosen == app::kUnknownFileSystem) {
        prompt_.tell(app::msg::SelectFileSystemType);
        fileSystems_->setFocus();
        return false;
    }
    DriveSelection request = sel;
    request.searchMode = SearchMode::Deep;
    request.fileSystemChoice = fileSystemKind(chosen);

    // The fields count from the start of what the scan reads: the disk, or
    // the volume of a logical drive read through its own device.
    std::uint64_t origin = 0;
    std::uint64_t limit = sel.diskSectors;
    const std::string caption = panel->driveState().tree.text(item);
    switch (kind) {
        case DriveItemKind::Partition:
            if (!sel.partition) return false;
            description = app::partitionScanDescription(
                sel.diskNumber, sel.partition->partitionNumber + 1, chosen,
                storage::formatSizeTrimmed((sel.partition->endSector - sel.partition->startSector) * kSectorSize));
            break;
        case DriveItemKind::Disk:
            description = app::diskScanDescription(caption, chosen);
            break;
        case DriveItemKind::Recognised: {
            const auto found = recognised(item);
            if (!found) {
                prompt_.tell(app::msg::SelectDrive);
                return false;
            }
            limit = app::parseSector(found->drive->sectorsText).value_or(0);
            request.diskNumber = found->drive->diskNumber;
            request.diskSectors = limit;
            request.partition = storage::PartitionEntry{};
            request.partition->startSector = found->fileSystem.startSector;
            request.partition->endSector = found->fileSystem.endSector;
            request.volumePath = found->volumePath;
            description = app::recognisedScanDescription(found->drive->driveText, found->fileSystem.name(), chosen,
                                                         found->fileSystem.sizeText());
            break;
        }
        default: {
            if (!sel.info) return false;
            const int choice = panel->chooseLogicalScan();
            if (choice != DriveSelectionPanel::kLogicalScan && choice != DriveSelectionPanel::kPhysicalScan)
                return false;
            request.logicalDriveOnDisk = choice == DriveSelectionPanel::kPhysicalScan;
            const fs::ScanTarget whole = search::ScanRequest::from(request, context_.reader).target;
            if (request.logicalDriveOnDisk) {
                origin = whole.partitionStart;
                limit = std::min(whole.partitionEnd, sel.diskSectors);
            } else {
                limit = whole.partitionEnd;
            }
            description = app::logicalScanDescription(caption, sel.fileSystem, chosen);
            break;
        }
    }

    const app::DeepRange range = app::deepRangeFromFields(range_->startText(), range_->endText(), limit);
    const std::uint64_t first = origin + range.first;
    const std::uint64_t end = std::min(origin + range.end, limit);
    if (!range.refusal.empty() || first >= end) {
        prompt_.tell(range.refusal.empty() ? std::string(app::msg::EndBeforeStart) : range.refusal);
        return false;
    }
    request.range = search::SectorRange{first, end};
    target = search::ScanRequest::from(request, context_.reader).target;
    if (!context_.reader.openDevice(target.devicePath)) {
        prompt_.tell(app::msg::DriveUnavailable);
        return false;
    }
    return true;
}

void CDeepSearch::scanNow() {
    if (scanRunning() || stopping() || drivePanel()->listingRunning() || partitionSearch()->running()) return;
    fs::ScanTarget target;
    std::string description;
    if (!targetToScan(target, description)) return;
    std::shared_ptr<const search::signature::DefinitionList> definitions;
    if (carveUnclaimed_->isChecked()) {
        auto loaded = app::unclaimedCarvingDefinitions(context_);
        if (!loaded.list) {
            prompt_.tell(loaded.failure);
            return;
        }
        definitions = std::move(loaded.list);
    }

    const bool wholeDisk = target.selectionKind == DriveItemKind::Disk;
    const int disk = target.diskNumber;
    search::startDeepScan(*deep_, std::move(target));
    deep_->signatureDefinitions = std::move(definitions);
    if (wholeDisk) {
        app::AutomaticSearchSelection automatic;
        const DriveSelection sel = drivePanel()->selection();
        automatic.info = sel.info;
        automatic.disk = sel.diskNumber;
        automatic.item = drivePanel()->tree()->selectedDriveItem();
        automatic.hasPartitions = diskHasPartitions();
        automatic.searchModeCode = context_.searchModeCode;
        automatic.scansBefore = scanCount();
        deep_->automaticSearch = app::automaticSearchOf(
            automatic, app::partitionParamsFor(context_.reader, static_cast<std::uint16_t>(disk)));
    }
    description_ = description;
    const fs::ScanTarget& t = deep_->target;
    rangeLabel()->setText(
        QString::fromStdString(app::searchRangeText(t.firstSector, t.endSector) + "    " + description_));
    sectorLabel()->setText(QString::number(t.firstSector));
    resetProgress(t.firstSector, t.endSector, kSectorSize);
    setStatus(app::scanStatusText(deep_->progress.status(), t.firstSector));
    ticks_ = 0;
    jobs_ = std::make_unique<search::PeriodicJobs>();
    if (periodicJobs_) search::addPeriodicJobs(*jobs_, context_.reader, *deep_);
    startScan([this] { runner_(context_.reader, *deep_); });
}

void CDeepSearch::stopScanWork() { search::stopDeepScan(*deep_); }

void CDeepSearch::progressTick() {
    const auto& p = deep_->progress;
    const std::uint64_t current = p.currentSector.load();
    QString sector = QString::number(current);
    if (++ticks_ % kSizeTickEvery == 0)
        sector = QStringLiteral("(%1) %2").arg(
            QString::fromStdString(storage::formatSizeTrimmed(current * kSectorSize)), sector);
    sectorLabel()->setText(sector);
    std::string status = app::scanStatusText(p.status(), current);
    if (!status.empty()) status += "\n";
    setStatus(status + app::folderEntriesText(p.folderCount.load(), p.fileCount.load()));
    const fs::Driver* driver = fs::driverFor(p.fileSystem());
    setProgress(current, true, driver && driver->scanPositionMayGoBack());
}

void CDeepSearch::treeRefreshTick() {
    // The periodic jobs arrange the folders; the tree shows what they placed.
    refreshTreeWith([] {});
}

void CDeepSearch::scanEnded() {
    if (jobs_) jobs_->stop();
    jobs_.reset();
    showScanEnd();
}

void CDeepSearch::showState(app::ScreenState state) {
    TreeSearchScreen::showState(state);
    if (state != app::ScreenState::DriveSelection) return;
    setRangeControlsVisible(false);
    fileSystems_->setCurrentText(QString::fromUtf8(app::kUnknownFileSystem));
}

void CDeepSearch::showResultsFromLog(const std::string& scanDescription) {
    description_ = scanDescription;
    TreeSearchScreen::showResultsFromLog(scanDescription);
}

std::optional<std::uint64_t> CDeepSearch::partitionSearchEndField() const {
    if (!controls_->isVisible()) return std::nullopt;
    return app::parseSector(range_->endText());
}

void CDeepSearch::partitionSearchStarted(const std::string& status) {
    setRangeControlsVisible(false);
    TreeSearchScreen::partitionSearchStarted(status);
}

void CDeepSearch::rebuildDriveList() {
    // The found items go with the tree they hang in.
    if (!drivePanel()->listingRunning() && !partitionSearch()->running()) foundFileSystems_.clear();
    TreeSearchScreen::rebuildDriveList();
}

void CDeepSearch::partitionSearchEnded() {
    TreeSearchScreen::partitionSearchEnded();
    showSelectionControls();
}

}  // namespace salvage::gui
