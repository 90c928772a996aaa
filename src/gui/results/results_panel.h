#pragma once
// The results of a Basic or Deep scan on screen: the results tree on the
// left, the file list of the selected folder on the right with its status
// line above it. Selecting a folder lists it on the populate worker behind
// the populate window; expanding one names its grandchildren on FAT.
// Opening and saving are the screen's: the panel only asks for them.

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "app/app_context.h"
#include "app/prompt.h"
#include "app/results_rules.h"
#include "app/thread_slot.h"
#include "common/file_row.h"
#include "gui/results/file_list_view.h"
#include "gui/results/results_tree_view.h"
#include "search/basic/basic_search.h"
#include "search/basic/folder_contents.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace salvage::gui {

class PopulateWindow;
class PreviewPane;

class ResultsPanel : public QWidget {
    Q_OBJECT
public:
    ResultsPanel(app::AppContext& context, app::Prompt& prompt, QWidget* parent = nullptr);
    ~ResultsPanel() override;

    // Shows this scan's results, live while the scan runs; nullptr detaches.
    // The state must outlive the attachment. A populate or naming worker of
    // the previous state is cancelled and waited for.
    void attach(search::BasicSearchState* state);
    search::BasicSearchState* state() const { return state_; }
    // Brings the tree up to date with what the scan has placed so far; called
    // by the screen after placeIncrementally and at the scan's end. Once no
    // scan runs (setScanRunning(false)), the tree's first item is selected
    // and listed when nothing was selected yet.
    void refreshFromScan();
    // Empties the tree, the list and the status line and detaches.
    void clear();

    // While true, the tree's "Save" is not offered (a scan or log load runs).
    void setScanRunning(bool running) { scanRunning_ = running; }

    bool populateRunning() const;
    ResultsTreeView* resultsTree() const { return tree_; }
    FileListView* fileList() const { return list_; }
    // Beside the list: the file under the list's mark, before it is saved.
    // The screen gives it its reader.
    PreviewPane* previewPane() const { return preview_; }
    // Under the list: "Show deleted files only", how many files it leaves
    // on screen, and the legend of the deleted marks.
    QCheckBox* deletedOnlyBox() const { return deletedOnly_; }
    // "Show system files": the file system's own files (NTFS "$MFT", ...)
    // in the list and in what is saved; off by default.
    QCheckBox* systemFilesBox() const { return systemFiles_; }
    QLabel* shownCountLabel() const { return shownCount_; }
    QWidget* legend() const { return legend_; }
    // "Find in List" above the list: the text, the button and the line that
    // says when no name holds the text. The row is hidden while the list
    // shows no rows.
    QWidget* findRow() const { return findRow_; }
    QLineEdit* findField() const { return findField_; }
    QPushButton* findButton() const { return findButton_; }
    QLabel* findResultLabel() const { return findResult_; }
    // Goes to the next row whose name holds the text of the field (see
    // FileListView::findNextName): a text not looked for in this list yet
    // starts at the marked row, the same text again after it. The row's
    // position in the list's rows, or -1.
    int findInList();
    // Created by the first populate; nullptr before.
    PopulateWindow* populateWindow() const { return populateWindow_; }
    QString statusText() const;
    // Files listed since the state was attached (the completion message of
    // the screen counts the results as empty without any).
    std::uint64_t filesListedSinceAttach() const { return filesListedSinceAttach_; }

    // The context menus as they would pop up now; nullptr when none is
    // offered. The caller owns the menu.
    QMenu* makeTreeMenu();
    QMenu* makeListMenu();

    // Double click or "Open" on a row of the list.
    void activateRow(int row);

signals:
    void statusChanged(const QString& text);
    // "Open" or a double click on a file row.
    void openRequested(const results::FileRow& row);
    // List "Save" (the selected rows) or "Save All" (every row).
    void saveRowsRequested(std::vector<results::FileRow> rows, std::vector<std::size_t> selected);
    // Tree "Save".
    void saveTreeRequested();
    // The populate worker ended and the list shows what it found.
    void populateFinished(quint64 listedFiles, bool cancelled);

private:
    void populateFileList(results::TreeItem item);
    void populateDone(results::TreeItem item, search::FolderContents contents, bool failed);
    void showWorkerStatus(std::size_t rowNumber);
    void setStatus(const QString& text);
    void showDeletedOnly(bool on);
    void showSystemFiles(bool on);
    void updateShownCount();
    // The find row follows what the list shows; a new list forgets the last answer.
    void updateFindRow();
    // The preview follows the row under the list's mark.
    void previewMarkedRow();
    void folderExpanded(results::TreeItem item);
    // Expanding or collapsing a folder shows it closed again.
    void closeFolderImage(results::TreeItem item);
    void nameQueuedFolders(search::BasicSearchState* state);
    void stopWorkers();
    app::ResultsMenuState menuState() const;
    bool isFirstRoot(results::TreeItem item) const;

    app::AppContext& context_;
    app::Prompt& prompt_;  // the panel itself asks nothing; opening and saving ask on the screen
    ResultsTreeView* tree_ = nullptr;
    FileListView* list_ = nullptr;
    PreviewPane* preview_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* deletedOnly_ = nullptr;
    QCheckBox* systemFiles_ = nullptr;
    QLabel* shownCount_ = nullptr;
    QWidget* legend_ = nullptr;
    QWidget* findRow_ = nullptr;
    QLineEdit* findField_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QLabel* findResult_ = nullptr;
    QString lastFindText_;  // looked for in the list on screen
    PopulateWindow* populateWindow_ = nullptr;
    QPointer<QWidget> focusBeforePopulate_;  // gets the focus back after a listing

    search::BasicSearchState* state_ = nullptr;
    bool scanRunning_ = false;

    // Populate state.
    results::TreeItem lastPopulatedItem_ = results::kNoItem;
    results::TreeItem previousFolderItem_ = results::kNoItem;
    std::atomic<bool> populateCancel_{false};
    bool populating_ = false;  // from the start until the list shows the rows
    std::uint64_t listedFolders_ = 0;
    std::uint64_t listedFiles_ = 0;
    std::uint64_t filesListedSinceAttach_ = 0;
    std::string listedFolderName_;
    std::size_t listedFolderChildren_ = 0;
    std::uint64_t populateGeneration_ = 0;  // a listing of an earlier attachment is dropped
    std::atomic<bool> statusPosted_{false};
    app::ThreadSlot resultsPopulate_;

    // Folders expanded on FAT whose children are named on the naming worker.
    std::mutex namingMutex_;
    std::deque<results::TreeItem> namingQueue_;
    bool namingActive_ = false;  // a naming worker runs or is about to
    std::atomic<bool> namingCancel_{false};
    // A folder's "named" mark is set before its directory is read: naming and
    // listing take turns so that a listing never shows names still unread.
    std::mutex folderNamingMutex_;
    app::ThreadSlot folderNaming_;
};

}  // namespace salvage::gui

Q_DECLARE_METATYPE(salvage::results::FileRow)
Q_DECLARE_METATYPE(std::vector<salvage::results::FileRow>)
Q_DECLARE_METATYPE(std::vector<std::size_t>)
