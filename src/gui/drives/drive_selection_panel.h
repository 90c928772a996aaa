#pragma once
// Drive selection of a search screen: the drive tree on the left, the
// details list (or the placeholder while the root is selected) on the right,
// and the selection state the Scan Now commands read. The listing runs on a
// worker thread; the tree shows it when it is complete.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/deep_scan_start.h"
#include "app/drive_details.h"
#include "app/drive_selection.h"
#include "app/prompt.h"
#include "app/thread_slot.h"
#include "search/scan_request.h"
#include "storage/disk_table.h"
#include "storage/drive_listing.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace salvage::gui {

class DriveTreeWidget;
class NoDeviceWindow;

// What is selected, as the Scan Now commands need it.
using search::DriveSelection;

class DriveSelectionPanel : public QWidget {
    Q_OBJECT
public:
    DriveSelectionPanel(app::AppContext& context, app::Prompt& prompt, SearchMode mode, QWidget* parent = nullptr);
    ~DriveSelectionPanel() override;

    // listAllDrives on a worker; the tree is rebuilt when it ends
    // (drivesListed). False when a listing runs already.
    bool listAllDrives();
    bool listingRunning() const { return listing_.running() || listingPending_; }
    // The same listing here and now (a Retry of the no-drive window); false
    // when a listing runs already.
    bool listAllDrivesNow();
    // Whether "Physical Drives" or "Logical Drives" has a child.
    bool hasAnyDrive() const;

    // The guards of onDriveSelected, asked at each change of selection.
    void setSelectionGuards(std::function<app::SelectionGuards()> guards) { guards_ = std::move(guards); }

    void onDriveSelected();
    void showDiskTable();
    void showVolumeTable();
    void showPlaceholder();
    void showDiskDetails(storage::DriveItemId item);
    void showPartitionDetails(storage::DriveItemId item);
    void showLogicalDetails(storage::DriveItemId item);
    // A disk that has no partition item, shown as one partition from sector
    // 0 to its end; the disk stays the selection.
    void showWholeDiskDetails(storage::DriveItemId disk);
    // After a partition search of `disk`: the partitions it added to the
    // drive state shown under the expanded disk, drawn in the found colour;
    // then the disk's first partition selected with its details, or the
    // whole disk as one partition when it still has none. Returns the items
    // added.
    std::vector<storage::DriveItemId> showSearchedDisk(storage::DriveItemId disk);
    // The partitions a search added under `disk`, shown under the expanded
    // disk in the found colour; the selection stays. Returns the items added.
    std::vector<storage::DriveItemId> showFoundPartitions(storage::DriveItemId disk);
    // When a partition is selected: its disk selected, then the partition
    // again, so that its details are shown anew.
    void refreshPartitionSelection();
    // 1 logical scan, 2 physical scan, 0 cancel; 2 without asking unless the
    // selected logical drive lies on a dynamic disk.
    static constexpr int kCancelScan = 0;
    static constexpr int kLogicalScan = 1;
    static constexpr int kPhysicalScan = 2;
    int chooseLogicalScan();
    // The question for a dynamic disk's logical drive, given the volume path.
    void setLogicalQuestion(std::function<int(const std::string&)> question) { logicalQuestion_ = std::move(question); }

    // The no-drive window, modal, over `parent`; `shown` points at it while
    // it is up. True when a drive is there after it, with the first disk (or
    // its first partition) selected; false when the user cancelled.
    bool waitForADrive(QWidget* parent, NoDeviceWindow*& shown);
    // The four range fields of the disk, partition or logical drive on show
    // (Start from a disk's first partition); nullopt for anything else.
    std::optional<app::RangeFieldValues> rangeFieldValues() const;

    // Attaches an image as the next disk; reports a failure. True when attached.
    bool attachImage(const std::string& path);

    DriveSelection selection() const { return selection_; }
    const std::string& selectionKind() const { return selectionKind_; }
    std::uint16_t selectedDriveId() const { return selectedDriveId_; }
    const std::string& selectedVolumePath() const { return selectedVolumePath_; }
    const std::string& shownItemText() const { return shownItemText_; }

    storage::DriveState& driveState() { return state_; }
    DriveTreeWidget* tree() const { return tree_; }
    QTreeWidget* detailsList() const { return details_; }
    QLabel* placeholder() const { return placeholder_; }
    QPushButton* attachButton() const { return attach_; }
    bool detailsShown() const;

signals:
    void drivesListed();
    void imageAttached();
    // A selection while the screen holds results.
    void resultsSelection();
    // A drive-tree item (or a group of them) is now the selection, its
    // details on show.
    void itemShown();

private:
    storage::ListingOptions listingOptions() const;
    void fillDetails(const app::DetailsTable& table);
    void listingEnded();
    void chooseImageFile();

    app::AppContext& context_;
    app::Prompt& prompt_;
    SearchMode mode_;
    storage::DriveState state_;
    app::ThreadSlot listing_;
    bool listingPending_ = false;
    std::function<app::SelectionGuards()> guards_;
    std::function<int(const std::string&)> logicalQuestion_;

    DriveSelection selection_;
    storage::DriveItemId selectedItem_ = storage::kNoDriveItem;
    std::string selectionKind_;
    std::uint16_t selectedDriveId_ = 0;
    std::string selectedVolumePath_;
    std::string shownItemText_;

    DriveTreeWidget* tree_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QTreeWidget* details_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QPushButton* attach_ = nullptr;
};

}  // namespace salvage::gui
