/*
 * Builds the results screen, lists the selected folder on one worker and names the folders below
 * an expanded one on another. A tree selection goes through populateFileList, whose worker
 * collects and checks the rows, then posts them back to populateDone on the UI thread. Widgets are
 * touched on the UI thread only; the workers share the attached state, the cancel flags and the
 * naming queue. The attached state may be swapped or released only after stopWorkers has waited
 * for both workers. A generation number lets calls still queued from an earlier attachment fall
 * away.
 */
#include "gui/results/results_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "app/scan_texts.h"
#include "app/unexpected_error.h"
#include "fs/driver.h"
#include "gui/results/populate_window.h"
#include "gui/results/preview_pane.h"
#include "results/place_folder.h"
#include "search/basic/listed_file_checks.h"

namespace salvage::gui {

using results::kNoItem;
using results::TreeItem;

namespace {

// What the list's marks mean, in the marks' own looks: a name in grey
// italics is a deleted file; the warning sign, a deleted file whose
// clusters newer data has taken; the red cross of the Check column, a file
// whose data breaks its format, deleted or not.
QWidget* makeLegend(QWidget* parent) {
    auto* legend = new QWidget(parent);
    legend->setObjectName("deletedLegend");
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    auto* deleted = new QLabel(QObject::tr("Grey italic names"), legend);
    QFont italic = deleted->font();
    italic.setItalic(true);
    deleted->setFont(italic);
    QPalette grey = deleted->palette();
    // The grey is the disabled text colour of the application palette, so it follows the desktop
    // theme and not a fixed value.
    grey.setBrush(QPalette::WindowText, QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    deleted->setPalette(grey);
    auto* warning = new QLabel(legend);
    const int iconSize = legend->style()->pixelMetric(QStyle::PM_SmallIconSize);
    warning->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    row->addWidget(deleted);
    row->addWidget(new QLabel(QObject::tr("are deleted files;"), legend));
    row->addWidget(warning);
    row->addWidget(new QLabel(QObject::tr("deleted and partly overwritten: will not come back whole;"), legend));
    auto* damaged = new QLabel(legend);
    damaged->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize, iconSize));
    row->addWidget(damaged);
    row->addWidget(new QLabel(QObject::tr("damaged"), legend));
    row->addStretch(1);
    return legend;
}

}  // namespace

// The children are built first and the signals connected last, so nothing reaches the panel's
// slots while pointers such as findRow_ or shownCount_ are still null.
ResultsPanel::ResultsPanel(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : QWidget(parent), context_(context), prompt_(prompt) {
    // Row lists travel as signal arguments; queued delivery or storage in a QVariant needs their
    // types registered at run time.
    qRegisterMetaType<results::FileRow>();
    qRegisterMetaType<std::vector<results::FileRow>>();
    qRegisterMetaType<std::vector<std::size_t>>();
    setObjectName("resultsPanel");

    tree_ = new ResultsTreeView(this);
    // With this policy a right click emits customContextMenuRequested, which the connection below
    // turns into the tree's menu.
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The file system's own folders ($Extend) stay off the tree with its files.
    tree_->setHiddenRule([this](TreeItem item) { return state_ && search::hiddenSystemFolder(*state_, item); });
    list_ = new FileListView(this);
    preview_ = new PreviewPane(this);
    status_ = new QLabel(this);
    status_->setObjectName("listStatus");
    // File and folder names come from the scanned disk; as plain text, a name that looks like
    // markup is shown literally. The find result below, which quotes the typed text, is treated
    // alike.
    status_->setTextFormat(Qt::PlainText);

    deletedOnly_ = new QCheckBox(tr("Show deleted files only"), this);
    deletedOnly_->setObjectName("deletedOnlyBox");
    systemFiles_ = new QCheckBox(tr("Show system files"), this);
    systemFiles_->setObjectName("systemFilesBox");
    systemFiles_->setToolTip(tr("The file system's own files (NTFS: $MFT, $LogFile, ...): listed and saved only "
                                "while shown"));
    shownCount_ = new QLabel(this);
    shownCount_->setObjectName("shownCount");
    legend_ = makeLegend(this);

    findRow_ = new QWidget(this);
    findRow_->setObjectName("findRow");
    findField_ = new QLineEdit(findRow_);
    findField_->setObjectName("findField");
    findField_->setPlaceholderText(tr("Part of a name"));
    findField_->setClearButtonEnabled(true);
    findField_->setMaximumWidth(220);
    findButton_ = new QPushButton(tr("Find in List"), findRow_);
    findButton_->setObjectName("findButton");
    // Inside a dialog, an auto-default button would also answer Enter pressed in other fields.
    findButton_->setAutoDefault(false);
    findButton_->setEnabled(false);
    findResult_ = new QLabel(findRow_);
    findResult_->setObjectName("findResult");
    findResult_->setTextFormat(Qt::PlainText);
    auto* findLayout = new QHBoxLayout(findRow_);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->addWidget(findField_);
    findLayout->addWidget(findButton_);
    findLayout->addWidget(findResult_, 1);
    // Hidden until updateFindRow sees a shown row; findInList and the Find shortcut both take the
    // hidden state as "nothing to search".
    findRow_->hide();

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(status_);
    rightLayout->addWidget(findRow_);
    // The preview under the list, so that the list keeps the width its
    // columns need (Date and Time stay in view); the filter and the legend
    // run under both.
    auto* listAndPreview = new QSplitter(Qt::Vertical, right);
    listAndPreview->setChildrenCollapsible(false);
    listAndPreview->addWidget(list_);
    listAndPreview->addWidget(preview_);
    // Extra height is shared 3 to 2, the same ratio as the starting sizes: 100 more pixels give
    // the list about 60 and the preview about 40.
    listAndPreview->setStretchFactor(0, 3);
    listAndPreview->setStretchFactor(1, 2);
    listAndPreview->setSizes({300, 200});
    rightLayout->addWidget(listAndPreview, 1);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(deletedOnly_);
    filterRow->addWidget(shownCount_);
    filterRow->addStretch(1);
    filterRow->addWidget(systemFiles_);
    rightLayout->addLayout(filterRow);
    rightLayout->addWidget(legend_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tree_);
    splitter->addWidget(right);
    // The list side takes two thirds of any extra width, the tree one third.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(tree_, &ResultsTreeView::folderSelected, this, [this](quint64 item) { populateFileList(item); });
    connect(tree_, &ResultsTreeView::folderExpanded, this, [this](quint64 item) { folderExpanded(item); });
    connect(tree_, &ResultsTreeView::folderCollapsed, this, [this](quint64 item) { closeFolderImage(item); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is the caller's to delete; exec() blocks until it closes, so a chosen action
        // has already fired when the pointer frees it.
        std::unique_ptr<QMenu> menu(makeTreeMenu());
        if (menu) menu->exec(tree_->viewport()->mapToGlobal(pos));
    });
    connect(deletedOnly_, &QCheckBox::toggled, this, &ResultsPanel::showDeletedOnly);
    connect(systemFiles_, &QCheckBox::toggled, this, &ResultsPanel::showSystemFiles);
    connect(findField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // An answer about the old text would mislead beside the new one, so it goes with the first
        // keystroke. lastFindText_ stays, which is how findInList tells a changed text from a
        // repeated one.
        findButton_->setEnabled(!text.isEmpty());
        findResult_->clear();
    });
    connect(findField_, &QLineEdit::returnPressed, this, &ResultsPanel::findInList);
    connect(findButton_, &QPushButton::clicked, this, &ResultsPanel::findInList);
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    // The shortcut works only while the focus is on the panel or inside it, leaving the key free
    // for the other parts of the window.
    findKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findKey, &QShortcut::activated, this, [this] {
        // isHidden() asks whether the row itself was hidden, whereas isVisible() would also be
        // false when just a parent is not on show.
        if (!findRow_->isHidden()) {
            findField_->setFocus(Qt::ShortcutFocusReason);
            findField_->selectAll();
        }
    });
    connect(list_, &FileListView::rowActivated, this, &ResultsPanel::activateRow);
    // The preview follows the current row, not the selection: extending a selection reads one
    // file, the one the mark lands on.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, &ResultsPanel::previewMarkedRow);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        std::unique_ptr<QMenu> menu(makeListMenu());
        if (menu) menu->exec(list_->viewport()->mapToGlobal(pos));
    });
}

// Both workers capture this and use members, so they must end before any member is destroyed. The
// tree then lets go of the scan's tree, which this panel does not own.
ResultsPanel::~ResultsPanel() {
    stopWorkers();
    tree_->setTree(nullptr);
}

// The order matters: workers and preview are brought to rest while the old state is still
// attached, then the pointer changes, then everything remembered about the old tree is reset.
// Attaching nullptr runs the same path and leaves an empty panel.
void ResultsPanel::attach(search::BasicSearchState* state) {
    stopWorkers();
    // The preview reads through the state being left.
    preview_->clear();
    preview_->waitIdle();
    state_ = state;
    // The box outlives the attachments, so a new state takes over the choice the user made
    // earlier.
    if (state_) state_->showSystemFiles = systemFiles_->isChecked();
    // Item ids belong to one tree. Kept across a change, an old id could match an unrelated folder
    // of the new tree and keep it from being listed, or have its picture changed.
    lastPopulatedItem_ = kNoItem;
    previousFolderItem_ = kNoItem;
    listedFolders_ = listedFiles_ = 0;
    filesListedSinceAttach_ = 0;
    list_->clearRows();
    updateShownCount();
    if (state_) list_->setColumns(search::fileListColumns(*state_));
    setStatus(QString());
    tree_->setTree(state_ ? &state_->records.tree : nullptr);
}

void ResultsPanel::refreshFromScan() {
    tree_->flushNotices();
    // When the scan has ended, the first item is selected and listed unless
    // the user already chose a folder.
    if (!state_ || scanRunning_ || lastPopulatedItem_ != kNoItem || tree_->selectedTreeItem() != kNoItem) return;
    if (const TreeItem first = state_->records.tree.firstItem(); first != kNoItem) tree_->selectTreeItem(first);
}

void ResultsPanel::clear() { attach(nullptr); }

void ResultsPanel::previewMarkedRow() {
    const int row = list_->markedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= list_->rows().size()) {
        // No valid mark, as after the list was emptied: the preview must not go on showing a file
        // that is no longer marked.
        preview_->clear();
        return;
    }
    preview_->showRow(list_->rows()[static_cast<std::size_t>(row)]);
}

// Both halves are needed: populating_ stays true after the worker has posted its rows until
// populateDone shows them, and the slot covers a thread that has not ended yet.
bool ResultsPanel::populateRunning() const { return populating_ || resultsPopulate_.running(); }

QString ResultsPanel::statusText() const { return status_->text(); }

void ResultsPanel::showDeletedOnly(bool on) {
    list_->setDeletedOnly(on);
    updateShownCount();
}

void ResultsPanel::showSystemFiles(bool on) {
    // With nothing attached there is nothing to store; attach reads the box when a state comes.
    if (!state_) return;
    state_->showSystemFiles = on;
    tree_->applyHiddenRule();
    // The folder on screen is listed again with or without them.
    const TreeItem shown = lastPopulatedItem_;
    if (shown == kNoItem || populateRunning()) return;
    // Forgetting the item makes the listing below count as a new folder; otherwise listsAgain
    // would be told that the same folder was chosen again.
    lastPopulatedItem_ = kNoItem;
    populateFileList(shown);
}

void ResultsPanel::updateFindRow() {
    findRow_->setVisible(list_->shownRowCount() > 0);
    findResult_->clear();
    // The next search counts as new text, so in a fresh list it starts at the marked row even if
    // the same word was looked for before.
    lastFindText_.clear();
}

int ResultsPanel::findInList() {
    const QString text = findField_->text();
    if (text.isEmpty() || findRow_->isHidden()) return -1;
    // Searching "img" twice passes true and then false: the first call may stop at the marked row
    // itself, the second goes on after it.
    const bool newText = text != lastFindText_;
    lastFindText_ = text;
    const int row = list_->findNextName(text, newText);
    if (row < 0)
        findResult_->setText(tr("No name in the list contains \"%1\".").arg(text));
    else
        findResult_->clear();
    return row;
}

void ResultsPanel::updateShownCount() {
    updateFindRow();
    // Only while the filter hides something can a file seem to be missing.
    if (!list_->deletedOnly()) {
        shownCount_->clear();
        return;
    }
    std::size_t files = 0, shown = 0;
    for (const results::FileRow& row : list_->rows()) {
        // Folders count on neither side. With two folders and five files, two of which pass the
        // filter, the label reads "2 of 5 files shown".
        if (row.isFolder()) continue;
        ++files;
        shown += app::shownWhenDeletedOnly(row) ? 1 : 0;
    }
    shownCount_->setText(tr("%1 of %2 files shown").arg(shown).arg(files));
}

void ResultsPanel::setStatus(const QString& text) {
    // Listeners hear of real changes only; setting the same text again emits nothing.
    if (status_->text() == text) return;
    status_->setText(text);
    emit statusChanged(text);
}

// The position alone is not enough: the first item must also carry the root's text, since a tree
// may begin with another kind of item. Callers make sure that state_ is set.
bool ResultsPanel::isFirstRoot(TreeItem item) const {
    const auto& tree = state_->records.tree;
    return item == tree.firstItem() && tree.text(item) == results::kRootItemText;
}

// Both flags are raised before the first wait, so the two workers wind down at the same time. Runs
// on the UI thread and blocks until they have ended; calling it with no worker running is
// harmless.
void ResultsPanel::stopWorkers() {
    populateCancel_ = true;
    namingCancel_ = true;
    resultsPopulate_.wait();
    folderNaming_.wait();
    {
        std::lock_guard lock(namingMutex_);
        // Folders still queued belong to the tree being left. The worker has ended by now, but the
        // queue and its flag are still changed under their lock.
        namingQueue_.clear();
        namingActive_ = false;
    }
    // Lowered only after the wait, or the worker could miss the request. populateCancel_ stays
    // raised and is lowered by the next populateFileList.
    namingCancel_ = false;
    ++populateGeneration_;  // whatever the stopped listing still posts is dropped
    // The posted populateDone will be dropped because of the new generation, so what it would have
    // undone is undone here: the window, the wait cursor and the disabled views.
    if (populating_) {
        populating_ = false;
        if (populateWindow_) populateWindow_->finish();
        QApplication::restoreOverrideCursor();
        tree_->setEnabled(true);
        list_->setEnabled(true);
    }
}

void ResultsPanel::populateFileList(TreeItem item) {
    if (!state_) return;
    auto& tree = state_->records.tree;
    if (!tree.contains(item)) return;
    // One listing at a time: a selection while one runs is refused.
    if (populateRunning()) return;

    const bool firstRoot = isFirstRoot(item);
    // The pictures are set before the check for a repeated selection, so they are renewed even
    // when no listing follows.
    if (firstRoot)
        tree.setImages(item, results::kRootImage, results::kRootImage);
    else
        tree.setImages(item, results::kFolderImage, results::kFolderImage);
    if (!app::listsAgain(firstRoot, item == lastPopulatedItem_)) return;
    lastPopulatedItem_ = item;

    // The listed folder shows the open folder while selected; the one listed
    // before goes back to the closed folder.
    const bool previousIsPartition =
        previousFolderItem_ != kNoItem && tree.text(previousFolderItem_).rfind("Partition", 0) == 0;
    // The text test matches at position 0 only: "Partition 2" is left as it is, while a folder
    // named "My Partition" gets the closed picture back.
    if (previousFolderItem_ != kNoItem && previousFolderItem_ != item && !previousIsPartition)
        tree.setImages(previousFolderItem_, results::kFolderImage, results::kFolderImage);
    if (!firstRoot) {
        tree.setImages(item, results::kFolderImage, results::kListedFolderImage);
        previousFolderItem_ = item;
    }
    tree_->flushNotices();

    // Set before the worker starts, so that a selection arriving in between is refused.
    populating_ = true;
    populateCancel_ = false;
    listedFolders_ = listedFiles_ = 0;
    listedFolderName_ = tree.text(item);
    // Taken now, on the UI thread, so that showWorkerStatus can split a row number into folders
    // and files without going back to the tree.
    listedFolderChildren_ = tree.childCount(item);
    list_->setColumns(search::fileListColumns(*state_));
    list_->clearRows();
    updateShownCount();
    setStatus(QString::fromStdString(app::updateListStatus(listedFolderName_, 0, 0)));

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Read before the views are disabled, since a disabled widget loses the focus. Focus outside
    // the panel is left alone, and the guarded pointer turns null if the widget is deleted
    // meanwhile.
    QWidget* focused = QApplication::focusWidget();
    focusBeforePopulate_ = focused && isAncestorOf(focused) ? focused : nullptr;
    tree_->setEnabled(false);
    list_->setEnabled(false);
    // The window is made once and reused, so its cancel signal is connected a single time.
    if (!populateWindow_) {
        populateWindow_ = new PopulateWindow(this);
        connect(populateWindow_, &PopulateWindow::cancelRequested, this, [this] { populateCancel_ = true; });
    }
    populateWindow_->start();

    // The worker works on copies of the pointer and the generation; the members themselves are
    // read on the UI thread, in the posted calls.
    search::BasicSearchState* state = state_;
    const std::uint64_t generation = populateGeneration_;
    const bool started = resultsPopulate_.start([this, state, item, generation] {
        // Shared, because the posted call may run after the worker's function has returned.
        auto contents = std::make_shared<search::FolderContents>();
        bool failed = false;
        try {
            fs::FolderListHooks hooks;
            hooks.cancelled = [this] { return populateCancel_.load(); };
            hooks.refreshStatus = [this, generation](std::size_t rowNumber) {
                // One status update in flight at a time is enough to show progress.
                if (statusPosted_.exchange(true)) return;
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, rowNumber] {
                        // Lowered before the generation check: a dropped update must also make
                        // room for the next, or progress would stop showing for good.
                        statusPosted_ = false;
                        if (generation == populateGeneration_ && populating_) showWorkerStatus(rowNumber);
                    },
                    Qt::QueuedConnection);
            };
            {
                // A folder being named for an expansion is finished first, so
                // that its rows carry the names read from its directory.
                std::lock_guard naming(folderNamingMutex_);
                *contents = search::listFolderContents(context_.reader, *state, item, hooks);
            }
            // Each file's data against its format, here off the UI thread;
            // files checked in an earlier listing are not read again.
            if (!contents->cancelled) search::checkListedFiles(context_.reader, *state, contents->rows, hooks);
        } catch (...) {
            // An error ends the listing with the rows so far.
            app::logUnexpectedError("listing a folder", std::current_exception());
            // The failure is carried to the UI thread as a flag, since an exception must not leave
            // the thread's function.
            failed = true;
        }
        QMetaObject::invokeMethod(
            this,
            [this, item, contents, failed, generation] {
                // Compared when the call runs, not when it is posted: an attach in between has
                // raised the number, and these rows would belong to a state that is gone.
                if (generation == populateGeneration_) populateDone(item, std::move(*contents), failed);
            },
            Qt::QueuedConnection);
    });
    // No worker means no posted call, so the cleanup is run directly with an empty, failed result.
    if (!started) populateDone(item, {}, true);
}

void ResultsPanel::showWorkerStatus(std::size_t rowNumber) {
    // Rows count as folders up to the number of child folders, and as files beyond it. With 4
    // child folders, row 3 gives 3 folders and 0 files, row 10 gives 4 folders and 6 files.
    const std::uint64_t folders = std::min<std::uint64_t>(rowNumber, listedFolderChildren_);
    setStatus(QString::fromStdString(app::updateListStatus(listedFolderName_, rowNumber - folders, folders)));
}

void ResultsPanel::populateDone(TreeItem item, search::FolderContents contents, bool failed) {
    // The worker posted this as its last act: let its thread end.
    resultsPopulate_.wait();
    // The listing may have read the folder's own name from its parent.
    if (state_ && state_->records.tree.contains(item)) listedFolderName_ = state_->records.tree.text(item);
    listedFolders_ = contents.listedFolders;
    // After a failure the files count as 0, also in the total since the attachment, even if rows
    // are shown.
    listedFiles_ = failed ? 0 : contents.listedFiles;
    filesListedSinceAttach_ += listedFiles_;
    list_->setRows(std::move(contents.rows));
    preview_->clear();
    updateShownCount();
    setStatus(QString::fromStdString(app::updateListStatus(listedFolderName_, listedFiles_, listedFolders_)));

    if (populateWindow_) populateWindow_->finish();
    // Cleared before the views are enabled and before the signal at the end, so a selection made
    // from either is no longer refused on its account.
    populating_ = false;
    QApplication::restoreOverrideCursor();
    tree_->setEnabled(true);
    list_->setEnabled(true);
    // Must follow the enabling above, because a disabled widget cannot take the focus.
    if (focusBeforePopulate_) focusBeforePopulate_->setFocus(Qt::OtherFocusReason);
    // Naming the child folders renamed tree items.
    tree_->flushNotices();
    emit populateFinished(listedFiles_, contents.cancelled);
}

void ResultsPanel::closeFolderImage(TreeItem item) {
    // The root keeps its own picture, and an item no longer in the tree is ignored.
    if (!state_ || !state_->records.tree.contains(item) || isFirstRoot(item)) return;
    state_->records.tree.setImages(item, results::kFolderImage, results::kFolderImage);
}

void ResultsPanel::folderExpanded(TreeItem item) {
    if (!state_ || !state_->records.tree.contains(item)) return;
    closeFolderImage(item);
    if (!fs::listsFoldersFromDisk(state_->fileSystemNow())) return;  // naming reads the parent's directory
    {
        std::lock_guard lock(namingMutex_);
        namingQueue_.push_back(item);
        // The running worker will find the new item. It lowers namingActive_ under the same lock
        // under which it sees the queue empty, so no folder can be queued and then forgotten.
        if (namingActive_) return;
        namingActive_ = true;
    }
    // The last naming worker has seen an empty queue and is ending.
    folderNaming_.wait();
    search::BasicSearchState* state = state_;
    folderNaming_.start([this, state] { nameQueuedFolders(state); });
}

// Runs on the naming worker until the queue is empty or a cancel comes. The queue's lock is held
// just to take an item, never during the disk read, so expanding a folder does not wait for one. A
// cancel takes effect between two folders: the one in hand is finished first.
void ResultsPanel::nameQueuedFolders(search::BasicSearchState* state) {
    for (;;) {
        TreeItem item = kNoItem;
        {
            std::lock_guard lock(namingMutex_);
            if (namingQueue_.empty() || namingCancel_) {
                namingActive_ = false;
                return;
            }
            item = namingQueue_.front();
            namingQueue_.pop_front();
        }
        try {
            // The grandchildren get their names before they come into view;
            // the renames reach the view as tree notices.
            std::lock_guard naming(folderNamingMutex_);
            search::nameGrandchildren(context_.reader, *state, item);
        } catch (...) {
            // A folder that cannot be read keeps the names it has.
            app::logUnexpectedError("naming folders", std::current_exception());
        }
    }
}

app::ResultsMenuState ResultsPanel::menuState() const {
    app::ResultsMenuState s;
    // Detached, the menus are decided from the default values.
    if (!state_) return s;
    const auto& tree = state_->records.tree;
    s.somethingFound = !search::resultsEmpty(*state_, filesListedSinceAttach_);
    s.scanRunning = scanRunning_;
    const TreeItem root = tree.firstItem();
    s.rootHasChildren = root != kNoItem && tree.childCount(root) > 0;
    s.rowSelected = !list_->selectedRows().empty();
    return s;
}

QMenu* ResultsPanel::makeTreeMenu() {
    // An empty list means no menu at all; the callers test for nullptr before showing one.
    const auto items = app::treeMenuItems(menuState());
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(this);
    for (const auto& text : items) {
        QAction* action = menu->addAction(QString::fromStdString(text));
        // Whatever its text, each entry of this menu asks for the tree to be saved.
        connect(action, &QAction::triggered, this, [this] { emit saveTreeRequested(); });
    }
    return menu;
}

QMenu* ResultsPanel::makeListMenu() {
    const auto items = app::listMenuItems(menuState());
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(this);
    for (const auto& text : items) {
        // An empty text stands for a separator line.
        if (text.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(text));
        // Actions are told apart by their exact text, so these words must stay the same as those
        // listMenuItems returns.
        if (text == "Open") {
            connect(action, &QAction::triggered, this, [this] {
                const auto selected = list_->selectedRows();
                const int marked = list_->markedRow();
                const bool markedSelected =
                    marked >= 0 && std::find(selected.begin(), selected.end(), std::size_t(marked)) != selected.end();
                // With rows 2, 5 and 7 selected, a mark on 5 opens row 5; a mark on 9, outside the
                // selection, opens the first selected row instead. Selection and mark are read
                // when the action fires, not when the menu is built.
                if (markedSelected)
                    activateRow(marked);
                else if (!selected.empty())
                    activateRow(static_cast<int>(selected.front()));
            });
        } else if (text == "Save") {
            // The second argument holds positions in the first, so both are taken from the list at
            // the same moment.
            connect(action, &QAction::triggered, this,
                    [this] { emit saveRowsRequested(list_->rows(), list_->selectedRows()); });
        } else if (text == "Save All") {
            connect(action, &QAction::triggered, this, [this] {
                // Selecting first lets "Save All" use the same signal as "Save"; the selection
                // stays on screen afterwards.
                list_->selectAllRows();
                emit saveRowsRequested(list_->rows(), list_->selectedRows());
            });
        }
    }
    return menu;
}

void ResultsPanel::activateRow(int row) {
    if (row < 0 || row >= list_->rowCount()) return;
    // A copy: selecting a folder empties the list.
    const results::FileRow r = list_->rows()[static_cast<std::size_t>(row)];
    switch (app::rowActivation(r)) {
        case app::RowActivation::Nothing:
            return;
        case app::RowActivation::SelectFolder:
            // Selecting in the tree starts the listing through folderSelected, so the tree and the
            // list stay in step. A folder row without a tree item does nothing.
            if (const TreeItem item = app::folderRowItem(r); item != kNoItem) tree_->selectTreeItem(item);
            return;
        case app::RowActivation::OpenFile:
            emit openRequested(r);
            return;
    }
}

}  // namespace salvage::gui
