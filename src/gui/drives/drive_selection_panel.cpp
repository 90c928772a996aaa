#include "drive_selection_panel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "app/mode_layout.h"
#include "app/partition_search_start.h"
#include "app/sector_fields.h"
#include "app/unexpected_error.h"
#include "common/error.h"
#include "drive_tree_widget.h"
#include "logical_dlg.h"
#include "no_device_window.h"
#include "storage/fs_names.h"

namespace salvage::gui {

using storage::DriveItemId;
using storage::kNoDriveItem;

namespace {

std::uint64_t toSectors(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

}  // namespace

DriveSelectionPanel::DriveSelectionPanel(app::AppContext& context, app::Prompt& prompt, SearchMode mode,
                                         QWidget* parent)
    : QWidget(parent), context_(context), prompt_(prompt), mode_(mode) {
    tree_ = new DriveTreeWidget;
    tree_->setObjectName("driveTree");
    tree_->setMinimumWidth(220);

    details_ = new QTreeWidget;
    details_->setObjectName("detailsList");
    details_->setRootIsDecorated(false);
    details_->setAlternatingRowColors(true);
    details_->setSelectionBehavior(QAbstractItemView::SelectRows);
    details_->header()->setStretchLastSection(true);

    placeholder_ = new QLabel(QStringLiteral("Select drive to start recovery..."));
    placeholder_->setObjectName("placeholder");
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setAutoFillBackground(true);
    QPalette white = placeholder_->palette();
    white.setColor(QPalette::Window, Qt::white);
    placeholder_->setPalette(white);

    right_ = new QStackedWidget;
    right_->addWidget(placeholder_);
    right_->addWidget(details_);
    right_->setCurrentWidget(placeholder_);

    attach_ = new QPushButton(QStringLiteral("Attach Disk Image\u2026"));
    attach_->setObjectName("attachImage");
    attach_->setAutoDefault(false);
    attach_->setToolTip(QStringLiteral("Recover from a disk image file as if it were a connected disk."));
    connect(attach_, &QPushButton::clicked, this, &DriveSelectionPanel::chooseImageFile);

    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(tree_, 1);
    leftColumn->addWidget(attach_);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setChildrenCollapsible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &DriveSelectionPanel::onDriveSelected);
    logicalQuestion_ = [this](const std::string& volumePath) {
        CLogicalDlg dialog(volumePath, this);
        return dialog.exec();
    };
}

DriveSelectionPanel::~DriveSelectionPanel() { listing_.wait(); }

storage::ListingOptions DriveSelectionPanel::listingOptions() const {
    storage::ListingOptions options;
    options.allDisksProfile = context_.profile.allDisksProfile;
    options.modeName = app::searchModeName(mode_, context_.profile);
    return options;
}

bool DriveSelectionPanel::listAllDrives() {
    if (listingRunning()) return false;
    const storage::ListingOptions options = listingOptions();
    {
        // The old items go with the tree they mirrored.
        QSignalBlocker quiet(tree_);
        tree_->clear();
    }
    right_->setCurrentWidget(placeholder_);
    selection_ = {};
    listingPending_ = true;
    const bool started = listing_.start([this, options] {
        try {
            storage::listAllDrives(state_, context_.reader, options);
        } catch (...) {
            // A failed listing leaves the tree as far as it got.
            app::logUnexpectedError("listing drives", std::current_exception());
        }
        QMetaObject::invokeMethod(
            this, [this] { listingEnded(); }, Qt::QueuedConnection);
    });
    if (!started) listingPending_ = false;
    return started;
}

bool DriveSelectionPanel::listAllDrivesNow() {
    if (listingRunning()) return false;
    {
        QSignalBlocker quiet(tree_);
        tree_->clear();
    }
    selection_ = {};
    listingPending_ = true;
    try {
        storage::listAllDrives(state_, context_.reader, listingOptions());
    } catch (...) {
        // A failed listing leaves the tree as far as it got.
        app::logUnexpectedError("listing drives", std::current_exception());
    }
    listingEnded();
    return true;
}

void DriveSelectionPanel::listingEnded() {
    listing_.wait();
    listingPending_ = false;
    state_.listingInProgress = false;
    {
        QSignalBlocker quiet(tree_);
        tree_->mirror(state_.tree);
        for (DriveItemId id : {state_.tree.root(), state_.tree.logicalDrives(), state_.tree.physicalDrives()})
            if (QTreeWidgetItem* item = tree_->widgetItem(id)) item->setExpanded(true);
    }
    shownItemText_.clear();
    tree_->setFocus();
    tree_->selectDriveItem(state_.tree.root());
    emit drivesListed();
}

bool DriveSelectionPanel::hasAnyDrive() const {
    return !state_.tree.children(state_.tree.physicalDrives()).empty() ||
           !state_.tree.children(state_.tree.logicalDrives()).empty();
}

bool DriveSelectionPanel::detailsShown() const { return right_->currentWidget() == details_; }

void DriveSelectionPanel::onDriveSelected() {
    if (listingRunning()) return;
    const app::SelectionGuards guards = guards_ ? guards_() : app::SelectionGuards{};
    const DriveItemId id = tree_->selectedDriveItem();
    const DriveItemKind kind = id == kNoDriveItem ? DriveItemKind::None : state_.tree.kind(id);
    const app::SelectionAction action = app::decideSelection(guards, kind);
    switch (action) {
        case app::SelectionAction::Ignore:
            return;
        case app::SelectionAction::ClearAndIgnore:
            // After the change that is under way, so that it cannot select again.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QSignalBlocker quiet(tree_);
                    tree_->clearSelection();
                    tree_->setCurrentItem(nullptr);
                },
                Qt::QueuedConnection);
            return;
        case app::SelectionAction::ResultsSelection:
            selectedItem_ = id;
            emit resultsSelection();
            return;
        default:
            break;
    }
    selectedItem_ = id;
    tree_->setFocus();
    switch (action) {
        case app::SelectionAction::ShowDiskTable:
            selection_ = {kind};
            selectionKind_ = app::selectionKindText(kind);
            showDiskTable();
            break;
        case app::SelectionAction::ShowVolumeTable:
            selection_ = {kind};
            selectionKind_ = app::selectionKindText(kind);
            showVolumeTable();
            break;
        case app::SelectionAction::ShowPlaceholder:
            selection_ = {kind};
            selectionKind_ = app::selectionKindText(kind);
            showPlaceholder();
            break;
        case app::SelectionAction::ShowPartitionDetails:
            showPartitionDetails(id);
            break;
        case app::SelectionAction::ShowDiskDetails:
            showDiskDetails(id);
            break;
        case app::SelectionAction::ShowLogicalDetails:
            showLogicalDetails(id);
            break;
        case app::SelectionAction::ShowFoundFileSystem:
            // Found file systems come from the partition search.
            selection_ = {kind};
            selectionKind_ = app::selectionKindText(kind);
            break;
        default:
            break;
    }
    shownItemText_ = state_.tree.text(id);
    emit itemShown();
}

void DriveSelectionPanel::fillDetails(const app::DetailsTable& table) {
    details_->clear();
    details_->setColumnCount(static_cast<int>(table.columns.size()));
    QStringList titles;
    for (const auto& c : table.columns) titles << QString::fromStdString(c.title);
    details_->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(table.columns.size()); ++i) {
        const int width = table.columns[static_cast<std::size_t>(i)].width;
        details_->setColumnHidden(i, width == 0);
        if (width > 0) details_->setColumnWidth(i, width);
    }
    for (const auto& row : table.rows) {
        auto* item = new QTreeWidgetItem(details_);
        for (int i = 0; i < static_cast<int>(row.size()); ++i)
            item->setText(i, QString::fromStdString(row[static_cast<std::size_t>(i)]));
    }
    right_->setCurrentWidget(details_);
}

void DriveSelectionPanel::showPlaceholder() { right_->setCurrentWidget(placeholder_); }

void DriveSelectionPanel::showDiskTable() {
    std::vector<storage::DriveInfo> disks;
    for (DriveItemId child : state_.tree.children(state_.tree.physicalDrives())) {
        if (auto info = state_.tree.info(child)) {
            disks.push_back(*info);
            state_.currentSizeMiB = info->diskSizeMiB;
        }
    }
    fillDetails(app::diskTable(disks));
}

void DriveSelectionPanel::showVolumeTable() {
    std::vector<storage::DriveInfo> volumes;
    for (DriveItemId child : state_.tree.children(state_.tree.logicalDrives()))
        if (auto info = state_.tree.info(child)) volumes.push_back(*info);
    fillDetails(app::volumeTable(volumes));
}

void DriveSelectionPanel::showDiskDetails(DriveItemId item) {
    auto info = state_.tree.info(item);
    if (!info) return;
    const int disk = state_.tree.diskNumber(item).value_or(-1);
    selectionKind_ = app::selectionKindText(DriveItemKind::Disk);
    selectedDriveId_ = static_cast<std::uint16_t>(disk < 0 ? 0 : disk);
    storage::selectDiskContext(state_, disk, state_.tree.physicalDrives());
    const app::DetailsTable table = app::diskDetails(*info);
    fillDetails(table);

    const std::uint64_t total = toSectors(table.rows[6][1]);
    const auto children = state_.tree.children(item);
    selection_ = {DriveItemKind::Disk,
                  disk,
                  total,
                  std::nullopt,
                  children.empty() ? std::string() : state_.tree.item(children.front())->fileSystem,
                  info,
                  {}};
}

void DriveSelectionPanel::showPartitionDetails(DriveItemId item) {
    const auto treeItem = state_.tree.item(item);
    if (!treeItem) return;
    const auto disk = state_.tree.diskNumber(treeItem->parent);
    if (!disk) return;
    storage::selectDiskContext(state_, *disk, state_.tree.physicalDrives());
    const storage::DiskSlot slot = state_.diskTable.slot(*disk);
    std::optional<std::uint32_t> index;
    for (std::uint32_t i = 0; i < slot.partitionCount; ++i)
        if (state_.tree.text(slot.partitions[i].treeItem) == treeItem->text) {
            index = i;
            break;
        }
    if (!index) return;
    selectionKind_ = app::selectionKindText(DriveItemKind::Partition);
    const storage::PartitionEntry& entry = slot.partitions[*index];
    const std::string& fileSystem = slot.partitionTypes[*index];
    fillDetails(app::partitionDetails({*disk, *index, fileSystem, app::searchModeName(mode_, context_.profile),
                                       entry.startSector, entry.endSector, entry.missingSectors()}));
    selection_ = {DriveItemKind::Partition,           *disk, state_.currentTotalSectors, entry, fileSystem,
                  state_.tree.info(treeItem->parent), {}};
}

void DriveSelectionPanel::showLogicalDetails(DriveItemId item) {
    if (state_.tree.text(item) == shownItemText_) return;
    auto info = state_.tree.info(item);
    if (!info) return;
    selectionKind_ = app::selectionKindText(DriveItemKind::LogicalDrive);
    selectedDriveId_ = info->driveText.empty() ? 0 : static_cast<std::uint16_t>(info->driveText[0]);
    // Where a drive letter would stand, the volume's kernel name does.
    selectedVolumePath_ = context_.registry->devRoot() + "/" + info->driveText;
    state_.currentSizeMiB = info->sizeMiB;
    const app::DetailsTable table = app::logicalDetails(*info);
    fillDetails(table);

    std::uint64_t diskSectors = 0;
    if (auto disk = state_.tree.info(state_.tree.findDiskItem(info->diskNumber, state_.tree.physicalDrives())))
        diskSectors = toSectors(disk->sectors);
    selection_ = {DriveItemKind::LogicalDrive, info->diskNumber, diskSectors, std::nullopt, info->fileSystemText, info,
                  selectedVolumePath_};
}

void DriveSelectionPanel::showWholeDiskDetails(DriveItemId disk) {
    auto info = state_.tree.info(disk);
    const auto number = state_.tree.diskNumber(disk);
    if (!info || !number) return;
    selectedItem_ = disk;
    selectionKind_ = app::selectionKindText(DriveItemKind::Disk);
    selectedDriveId_ = static_cast<std::uint16_t>(*number);
    storage::selectDiskContext(state_, *number, state_.tree.physicalDrives());
    const std::uint64_t total = toSectors(info->sectors);
    const app::WholeDiskDetails whole =
        app::wholeDiskDetails(*number, total, app::searchModeName(mode_, context_.profile));
    fillDetails(whole.table);
    selection_ = {DriveItemKind::Disk, *number, total, std::nullopt, std::string(), info, {}};
    shownItemText_ = whole.caption;
    emit itemShown();
}

std::vector<DriveItemId> DriveSelectionPanel::showFoundPartitions(DriveItemId disk) {
    // Whatever is under the disk in the state but not on screen was added by the search.
    std::vector<DriveItemId> found;
    for (DriveItemId child : state_.tree.children(disk))
        if (!tree_->widgetItem(child)) found.push_back(child);
    tree_->mirrorNewChildren(state_.tree, disk);
    for (DriveItemId item : found) tree_->setItemColour(item, DriveTreeWidget::foundItemColour());
    if (!found.empty()) {
        state_.tree.expand(disk);
        if (QTreeWidgetItem* shown = tree_->widgetItem(disk)) shown->setExpanded(true);
    }
    return found;
}

void DriveSelectionPanel::refreshPartitionSelection() {
    const DriveItemId selected = tree_->selectedDriveItem();
    if (selected == kNoDriveItem || !app::refreshesSelectionAfterListingSearch(state_.tree.kind(selected))) return;
    const auto item = state_.tree.item(selected);
    if (!item) return;
    tree_->selectDriveItem(item->parent);
    tree_->selectDriveItem(selected);
}

std::vector<DriveItemId> DriveSelectionPanel::showSearchedDisk(DriveItemId disk) {
    const std::vector<DriveItemId> found = showFoundPartitions(disk);
    const auto partitions = state_.tree.children(disk);
    if (partitions.empty()) {
        {
            QSignalBlocker quiet(tree_);
            tree_->selectDriveItem(disk);
        }
        showWholeDiskDetails(disk);
        return found;
    }
    if (tree_->selectedDriveItem() == partitions.front()) {
        showPartitionDetails(partitions.front());
        shownItemText_ = state_.tree.text(partitions.front());
    } else {
        // The change of selection shows the partition's details.
        tree_->selectDriveItem(partitions.front());
    }
    return found;
}

int DriveSelectionPanel::chooseLogicalScan() {
    if (!selection_.info || !selection_.info->isDynamic) return kPhysicalScan;
    return logicalQuestion_ ? logicalQuestion_(selectedVolumePath_) : kCancelScan;
}

bool DriveSelectionPanel::waitForADrive(QWidget* parent, NoDeviceWindow*& shown) {
    NoDeviceWindow window(context_, prompt_, parent);
    window.setDriveLister([this] {
        listAllDrivesNow();
        return hasAnyDrive();
    });
    window.setListingBusy([this] { return listingRunning(); });
    shown = &window;
    const int answer = window.exec();
    shown = nullptr;
    if (answer != QDialog::Accepted) return false;
    // The first disk, or its first partition when it has one.
    const auto disks = state_.tree.children(state_.tree.physicalDrives());
    tree_->selectDriveItem(kNoDriveItem);
    if (!disks.empty()) {
        const auto partitions = state_.tree.children(disks.front());
        tree_->selectDriveItem(partitions.empty() ? disks.front() : partitions.front());
    }
    tree_->setFocus();
    return true;
}

std::optional<app::RangeFieldValues> DriveSelectionPanel::rangeFieldValues() const {
    const DriveSelection& sel = selection_;
    switch (sel.kind) {
        case DriveItemKind::Disk: {
            // From the first listed partition to the disk's end.
            const storage::DiskSlot slot = state_.diskTable.slot(sel.diskNumber);
            const std::uint64_t first = slot.partitionCount > 0 ? slot.partitions[0].startSector : 0;
            return app::RangeFieldValues{std::min(first, sel.diskSectors), sel.diskSectors, 0, sel.diskSectors};
        }
        case DriveItemKind::Partition:
            if (!sel.partition) return std::nullopt;
            return app::RangeFieldValues{sel.partition->startSector,
                                         std::min(sel.partition->endSector, sel.diskSectors), 0, sel.diskSectors};
        case DriveItemKind::LogicalDrive: {
            const std::uint64_t sectors = sel.info ? app::parseSector(sel.info->sectorsText).value_or(0) : 0;
            return app::RangeFieldValues{0, sectors, 0, sectors};
        }
        default:
            return std::nullopt;
    }
}

bool DriveSelectionPanel::attachImage(const std::string& path) {
    Error error;
    if (context_.registry->attachImage(path, &error) < 0) {
        prompt_.tell("Could not attach the disk image " + path + ": " + error.detail, app::PromptIcon::Warning);
        return false;
    }
    emit imageAttached();
    return true;
}

void DriveSelectionPanel::chooseImageFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Attach Disk Image"), QString(),
                                     QStringLiteral("Disk images (*.img *.dd *.raw *.bin *.ima *.iso);;All files (*)"));
    if (!file.isEmpty()) attachImage(file.toStdString());
}

}  // namespace salvage::gui
