/*
 * Turns the drive selection into a Basic Search scan, runs it on a worker and shows its progress
 * and the advice that follows. scanNow gets the target from targetToScan, prepares the state and
 * labels, then hands startScan a job that scans and afterwards looks for advice. The ticks read
 * the state's progress while that job runs, and scanEnded passes the advice to the guidance bar.
 * The two advice members are cleared before the job starts, written by the job and read at the
 * end. startDeepSearchHere leaves the scanned selection in the shared context for the Deep Search
 * screen.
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
#include "fs/driver.h"
#include "gui/drives/drive_selection_panel.h"
#include "gui/drives/drive_tree_widget.h"
#include "gui/drives/no_device_window.h"
#include "gui/frame/search_guidance_bar.h"
#include "gui/results/results_panel.h"
#include "gui/results/results_tree_view.h"
#include "gui/save/open_flow.h"
#include "gui/save/save_flow.h"
#include "gui/scanlog/scan_log_commands.h"
#include "save/destination_check.h"
#include "search/scan_request.h"

namespace salvage::gui {

CBasicSearch::CBasicSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : TreeSearchScreen(context, prompt, SearchMode::Basic, std::make_unique<search::BasicSearchState>(),
                       scanlog::kBasicScreen, parent),
      runner_([](storage::SectorReader& reader, search::BasicSearchState& state) {
          // The default body of the worker; setScanRunner can replace it before a scan starts.
          return search::runBasicScan(reader, state);
      }) {
    setObjectName("CBasicSearch");
    setWindowTitle(QString::fromStdString(context_.profile.productTitle) + QStringLiteral(" - Basic Search"));
    connect(guidanceBar(), &SearchGuidanceBar::deepSearchRequested, this, &CBasicSearch::startDeepSearchHere);
}

// The scan job uses runner_ and the advice members through this, and they are gone by the time the
// base destructor runs, so shutDown has to be called here.
CBasicSearch::~CBasicSearch() { shutDown(); }

// Checks twice: first the selection alone, then, once the target is built, its range and device.
// On false `out` may already have been written, so the caller must not use it.
bool CBasicSearch::targetToScan(fs::ScanTarget& out) {
    DriveSelection sel = drivePanel()->selection();
    const DriveItemKind kind =
        drivePanel()->tree()->selectedDriveItem() == storage::kNoDriveItem ? DriveItemKind::None : sel.kind;

    // The drive check comes before the logical-drive question and the range.
    app::ScanNowCheck check;
    check.selection = kind;
    // Stands in for the range, which is not known until the logical-drive question has been
    // answered.
    check.endSector = 1;
    if (const auto verdict = app::checkScanNow(check); !verdict.start) {
        if (!verdict.message.empty()) prompt_.tell(verdict.message);
        return false;
    }

    switch (kind) {
        case DriveItemKind::Partition:
            if (!sel.partition) return false;
            break;
        case DriveItemKind::Disk:
            // A whole disk is read as the file system its first sector holds;
            // without a boot sector, a disk with no partition is read as the
            // file system its size suggests, as its details show it.
            sel.guessFileSystemBySize = !diskHasPartitions();
            break;
        case DriveItemKind::LogicalDrive: {
            if (!sel.info) return false;
            const int choice = drivePanel()->chooseLogicalScan();
            // An answer that is neither of the two choices ends the start without a message.
            if (choice != DriveSelectionPanel::kLogicalScan && choice != DriveSelectionPanel::kPhysicalScan)
                return false;
            sel.logicalDriveOnDisk = choice == DriveSelectionPanel::kPhysicalScan;
            break;
        }
        default:
            // Found file systems come with the partition search.
            prompt_.tell(app::msg::SelectDrive);
            return false;
    }
    sel.searchMode = SearchMode::Basic;
    out = search::ScanRequest::from(sel, context_.reader).target;

    check.startSector = out.firstSector;
    check.endSector = out.endSector;
    check.deviceUsable = context_.reader.openDevice(out.devicePath) != nullptr;
    check.driveEmpty = kind == DriveItemKind::Disk && sel.diskSectors == 0;
    if (const auto verdict = app::checkScanNow(check); !verdict.start) {
        if (!verdict.message.empty()) prompt_.tell(verdict.message);
        return false;
    }
    // Without a known file system no scan starts; the user gets the completion text of a Basic
    // Search at once.
    if (out.fileSystem == FileSystemKind::Unknown) {
        prompt_.tell(app::completionText(SearchMode::Basic, false, false));
        return false;
    }
    return true;
}

// Called by scanNow ahead of startScan, so scanCount() is taken before the new scan begins.
app::AutomaticSearchSelection CBasicSearch::automaticSearchSelection() {
    const DriveSelection sel = drivePanel()->selection();
    app::AutomaticSearchSelection out;
    out.info = sel.info;
    out.disk = sel.diskNumber;
    out.item = drivePanel()->tree()->selectedDriveItem();
    out.hasPartitions = diskHasPartitions();
    out.searchModeCode = context_.searchModeCode;
    out.scansBefore = scanCount();
    return out;
}

void CBasicSearch::scanNow() {
    if (scanRunning() || stopping() || drivePanel()->listingRunning() || partitionSearch()->running()) return;
    fs::ScanTarget target;
    if (!targetToScan(target)) return;

    // Both values are copied out here because the target is moved into the state next.
    const bool wholeDisk = target.selectionKind == DriveItemKind::Disk;
    const std::uint16_t disk = target.diskNumber;
    search::startBasicScan(*state_, std::move(target));
    // Any selection but a whole disk stores an empty search, so nothing from an earlier disk scan
    // can stay in the state.
    state_->automaticSearch =
        wholeDisk ? app::automaticSearchOf(automaticSearchSelection(), app::partitionParamsFor(context_.reader, disk))
                  : search::partitions::AutomaticSearch{};
    const fs::ScanTarget& t = state_->target;
    rangeLabel()->setText(QString::fromStdString(app::searchRangeText(t.firstSector, t.endSector)));
    sectorLabel()->setText(QString::number(t.firstSector));
    resetProgress(t.firstSector, t.endSector, kSectorSize);
    // What else the disk holds is looked at once the scan has ended, on its
    // worker: the partitions the drive list shows besides the table's.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    // The drive tree belongs to the panel, so its ranges are copied here and the worker gets only
    // the copies. Entries with an empty range, such as start 2048 and end 2048, are left out.
    const storage::DriveTree& drives = drivePanel()->driveState().tree;
    const storage::DriveItemId diskItem = drives.findDiskItem(disk, drives.physicalDrives());
    for (const storage::DriveItemId child : drives.children(diskItem))
        if (const auto info = drives.info(child); info && info->volumeEnd > info->volumeStart)
            covered.emplace_back(info->volumeStart, info->volumeEnd);
    const std::uint64_t diskSectors = drivePanel()->selection().diskSectors;
    // adviseAfterScan may return without writing either member, and old advice would then show up
    // after this scan.
    deepAdvice_.reset();
    uncoveredData_.reset();
    startScan([this, covered = std::move(covered), diskSectors]() mutable {
        runner_(context_.reader, *state_);
        adviseAfterScan(std::move(covered), diskSectors);
    });
}

// Deep Search advice comes first; the search for data outside the known ranges runs only when
// there is none. At most one of the two members is therefore set.
void CBasicSearch::adviseAfterScan(std::vector<std::pair<std::uint64_t, std::uint64_t>> covered,
                                   std::uint64_t diskSectors) {
    if (state_->progress.stopRequested.load()) return;
    deepAdvice_ = search::adviseDeepSearch(context_.reader, *state_);
    if (deepAdvice_) return;
    const fs::ScanTarget target = state_->targetNow();
    const auto device = context_.reader.openDevice(target.devicePath);
    if (!device || diskSectors == 0) return;
    // The range just scanned counts as covered too, whether or not the drive list shows it as a
    // partition.
    covered.emplace_back(target.firstSector, target.endSector);
    uncoveredData_ = search::findUncoveredData(*device, diskSectors, covered);
}

void CBasicSearch::startDeepSearchHere() {
    const fs::ScanTarget target = state_->targetNow();
    app::AppContext::DeepHandOver handOver;
    handOver.diskNumber = target.diskNumber;
    // Partition number 0 makes the Deep Search screen select the disk item itself.
    handOver.partitionNumber = target.selectionKind == DriveItemKind::Partition ? target.partitionNumber : 0;
    handOver.fileSystem = target.fileSystem;
    context_.pendingDeepSearch = handOver;
    handOverLog(SearchMode::Deep);
}

void CBasicSearch::stopScanWork() { search::stopBasicScan(*state_); }

// The position is loaded once, so the label and the progress bar show the same sector even while
// the worker moves on.
void CBasicSearch::progressTick() {
    const auto& p = state_->progress;
    const std::uint64_t current = p.currentSector.load();
    sectorLabel()->setText(QString::number(current));
    setStatus(app::folderEntriesText(p.folderCount.load(), p.fileCount.load()));
    const fs::Driver* driver = fs::driverFor(p.fileSystem());
    setProgress(current, true, driver && driver->scanPositionMayGoBack());
}

// New entries are placed in the tree's folders here, on the tick itself, and not by periodic jobs
// as in Deep Search.
void CBasicSearch::treeRefreshTick() {
    refreshTreeWith([this] { search::placeIncrementally(*state_); });
}

void CBasicSearch::scanEnded() {
    showScanEnd();
    guidanceBar()->showAdvice(deepAdvice_, uncoveredData_);
}

}  // namespace salvage::gui
