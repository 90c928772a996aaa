#pragma once
// What Photo Search and the Video and signature screen share: a wizard of
// three pages in one window (the drive and its sector range; the
// destination, the thorough pass and the information list; the search and
// what it found), the carving worker with its two passes, and the way the
// files it closes reach the screen.
//
// The worker runs the engine's carvePass on its own thread and never
// touches a widget: every file it closes goes into a queue that a timer on
// the UI thread empties into the screen's view.

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/carve_choices.h"
#include "app/carve_destination.h"
#include "common/scan_progress.h"
#include "common/search_mode.h"
#include "gui/frame/search_screen_frame.h"
#include "gui/save/save_hooks.h"
#include "search/signature/carve_pass.h"
#include "search/signature/carve_types.h"
#include "search/signature/definitions/definition_list.h"
#include "search/signature/duplicate_fold.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace salvage::gui {

class DriveSelectionPanel;
class NoDeviceWindow;
class SectorRangeFields;

// A file the search closed, with the pass that found it.
struct ReportedFile {
    search::signature::CarvedFile file;
    search::signature::CarvePassKind pass = search::signature::CarvePassKind::General;
};

class CarveScreen : public SearchScreenFrame {
    Q_OBJECT
public:
    enum Page { DrivePage = 0, OptionsPage = 1, SearchPage = 2 };

    CarveScreen(app::AppContext& context, app::Prompt& prompt, SearchMode mode, search::signature::CarveFamily family,
                QWidget* parent = nullptr);
    ~CarveScreen() override;

    // Screen initialisation: lists the drives; drivesListed() follows.
    void initialise();

    // "Next" on the page on show; "Back" page by page.
    void next();
    void back() override;
    void browse();
    void openContainingFolder();
    // "Open report": the page of the last search, with the desktop.
    void openReport();

    Page page() const { return page_; }
    const std::string& modeName() const { return modeName_; }
    // The folder the pass folders lie in (valid once a search has started).
    const std::filesystem::path& outputRoot() const { return destination_.root; }
    // Every file the searches since the screen last left its results page
    // have closed, in order, also those the view no longer shows.
    const std::vector<ReportedFile>& reportedFiles() const { return reported_; }
    // The files a search did not write again: equal to one it wrote before.
    const std::vector<ReportedFile>& foldedFiles() const { return folded_; }
    // report.html of the last search (empty before one ended, or when it
    // could not be written).
    const std::filesystem::path& reportPage() const { return reportPage_; }
    const search::signature::TypeList& typeList() const { return types_; }

    // The desktop's folder browser and opener; tests put their own.
    void setSaveHooks(SaveHooks hooks) { hooks_ = std::move(hooks); }
    // Where block devices are looked up for the on-source check.
    void setSysfsRoot(std::string root) { sysfsRoot_ = std::move(root); }
    // Called on the worker with every file it closes, before the screen
    // learns of it (tests hold the search here).
    using CarvedObserver = std::function<void(const search::signature::CarvedFile&)>;
    void setCarvedObserver(CarvedObserver observer) { observer_ = std::move(observer); }
    // How long the view stays cleared before it fills again (ms).
    void setClearingPause(int ms) { clearingPauseMs_ = ms; }

    DriveSelectionPanel* drivePanel() const { return panel_; }
    SectorRangeFields* rangeFields() const { return range_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QLineEdit* destinationEdit() const { return destination_edit_; }
    QCheckBox* thoroughCheck() const { return thorough_; }
    QCheckBox* nameByDateCheck() const { return nameByDate_; }
    QCheckBox* foldDuplicatesCheck() const { return foldDuplicates_; }
    QPushButton* openReportButton() const { return openReport_; }
    QTreeWidget* informationList() const { return information_; }
    QLabel* stepLabel() const { return step_; }
    // The note shown once the view has been cleared for more files.
    QLabel* clearingNoteLabel() const { return clearNote_; }
    // The clearing window while it is on show, else nullptr.
    QWidget* clearingWindow() const { return clearing_.data(); }

    // When no drive was found: the no-drive window, modal. True when a drive
    // is there (at once or after a Retry); false when the user cancelled and
    // the screen has closed.
    bool noDriveCheck();
    // The no-drive window while it is shown, else nullptr.
    NoDeviceWindow* noDeviceWindow() const { return noDevice_; }

    // Adds a closed file to the view as the worker's queue does (the
    // clearing rule first); after Stop nothing is added.
    void reportCarvedFile(const ReportedFile& file);

signals:
    void drivesListed();

protected:
    // The mode's part.
    // Page 1 is about to show (the extension list is filled here).
    virtual void optionsPageShowing() {}
    // "Next" on page 1 after the destination passed: the refusal that keeps
    // the page, or nullopt when the search may start.
    virtual std::optional<std::string> prepareSearch() { return std::nullopt; }
    // The definitions of a pass, read on the worker; an empty list skips
    // the pass.
    virtual search::signature::DefinitionList passList(search::signature::CarvePassKind pass) = 0;
    // The view of page 2: filled per file, emptied by the clearing rule
    // and when page 2 is left.
    virtual std::size_t itemsShown() const = 0;
    virtual void addToView(const ReportedFile& file) = 0;
    virtual void clearView() = 0;
    // Page 2 is left or a new search starts: what the view keeps beside
    // its items goes too.
    virtual void resultsCleared() {}
    virtual const char* clearingNote() const = 0;
    virtual const char* clearingTitle() const = 0;
    // Opens a path with the desktop; reports a failure.
    void openPath(const std::string& path, bool folder);

    // Page widgets: the screen adds its controls.
    QVBoxLayout* optionsLayout() const { return optionsExtra_; }
    QVBoxLayout* resultsLayout() const { return resultsLayout_; }
    bool searchRunning() const { return scanRunning() || stopping(); }

    app::ScreenActivity activity() const override;
    void stopScanWork() override;
    void progressTick() override;
    void treeRefreshTick() override {}
    void clearResults() override;
    void rebuildDriveList() override;
    void scanEnded() override;
    void showState(app::ScreenState state) override;
    std::string resultsStatus() const override;
    std::string completionMessage(bool found) const override;
    void showEvent(QShowEvent* event) override;

private:
    void showPage(Page page);
    void showSelectionControls();
    bool leaveDrivePage();
    void startSearch();
    void runSearch();
    void drainQueue();
    void clearForMore();

    search::signature::CarveFamily family_;
    std::string modeName_;
    Page page_ = DrivePage;
    SaveHooks hooks_;
    std::string sysfsRoot_ = "/sys";
    int clearingPauseMs_ = 1000;
    CarvedObserver observer_;

    // The search the pages set up.
    std::string devicePath_;
    std::string sourceFile_;
    std::uint64_t firstSector_ = 0;
    std::uint64_t endSector_ = 0;
    app::CarveDestination destination_;
    bool thoroughWanted_ = false;
    app::CarveChoices choices_;
    search::signature::DuplicateIndex duplicates_;  // the worker's, while it runs
    std::filesystem::path reportPage_;

    // Shared with the worker.
    search::signature::TypeList types_;
    search::signature::CarveCounters counters_;
    std::unique_ptr<ScanProgress> progress_ = std::make_unique<ScanProgress>();
    std::atomic<int> passRunning_{0};  // 0 none, 1 general, 2 thorough
    std::atomic<bool> destinationFailed_{false};
    std::atomic<bool> deviceFailed_{false};
    std::mutex queueLock_;
    std::vector<ReportedFile> queue_;

    std::vector<ReportedFile> reported_;
    std::vector<ReportedFile> folded_;
    QTimer drainTimer_;
    bool clearingPending_ = false;
    int clearingRound_ = 0;
    std::vector<ReportedFile> heldDuringClearing_;

    DriveSelectionPanel* panel_ = nullptr;
    SectorRangeFields* range_ = nullptr;
    QWidget* rangeBox_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* openReport_ = nullptr;
    QPushButton* browse_ = nullptr;
    QLineEdit* destination_edit_ = nullptr;
    QCheckBox* thorough_ = nullptr;
    QCheckBox* nameByDate_ = nullptr;
    QCheckBox* foldDuplicates_ = nullptr;
    QTreeWidget* information_ = nullptr;
    QVBoxLayout* optionsExtra_ = nullptr;
    QVBoxLayout* resultsLayout_ = nullptr;
    QLabel* step_ = nullptr;
    QLabel* clearNote_ = nullptr;
    QPointer<QWidget> clearing_;
    NoDeviceWindow* noDevice_ = nullptr;
    bool firstShown_ = false;
    bool checkAfterListing_ = false;  // first shown while the drives were still being listed
};

}  // namespace salvage::gui
