#include "gui/save/saving_dlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "app/open_file.h"
#include "app/saving_view.h"
#include "gui/save/save_count_dialog.h"
#include "platform/free_space.h"
#include "save/save_messages.h"
#include "save/save_outcome.h"

namespace salvage::gui {

namespace {

constexpr int kPollMs = 100;
constexpr int kBarRange = 1000;

QProgressBar* bar(const char* name, QWidget* parent) {
    auto* progress = new QProgressBar(parent);
    progress->setObjectName(name);
    progress->setRange(0, kBarRange);
    progress->setValue(0);
    progress->setTextVisible(false);
    return progress;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(name);
    return shown;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CSavingDlg::CSavingDlg(save::SaveSession& session, QtSavePrompts& prompts, app::Prompt& prompt, SaveHooks hooks,
                       Work work, QWidget* parent)
    : GuardedDialog(parent),
      session_(session),
      prompts_(prompts),
      prompt_(prompt),
      hooks_(std::move(hooks)),
      work_(std::move(work)) {
    setObjectName("savingDlg");
    setWindowTitle("Saving Data");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    totals_ = label("totalsLabel", QString(), this);
    layout->addWidget(totals_);

    currentName_ = label("currentNameLabel", QString(), this);
    currentName_->setTextFormat(Qt::PlainText);
    layout->addWidget(currentName_);
    auto* current = new QHBoxLayout;
    currentBar_ = bar("currentFileBar", this);
    currentBytes_ = label("currentBytesLabel", "0 / 0", this);
    current->addWidget(currentBar_, 1);
    current->addWidget(currentBytes_);
    layout->addLayout(current);

    auto* counters = new QGridLayout;
    counters->addWidget(new QLabel("Files :", this), 0, 0);
    filesBar_ = bar("filesBar", this);
    counters->addWidget(filesBar_, 0, 1);
    filesCounter_ = label("filesCounter", "0 / 0", this);
    counters->addWidget(filesCounter_, 0, 2);
    counters->addWidget(new QLabel("Folders :", this), 1, 0);
    foldersBar_ = bar("foldersBar", this);
    counters->addWidget(foldersBar_, 1, 1);
    foldersCounter_ = label("foldersCounter", "0 / 0", this);
    counters->addWidget(foldersCounter_, 1, 2);
    counters->setColumnStretch(1, 1);
    layout->addLayout(counters);

    path_ = label("pathLabel", QString(), this);
    path_->setTextFormat(Qt::PlainText);
    path_->setWordWrap(true);
    path_->setMinimumHeight(path_->fontMetrics().lineSpacing() * 3);
    path_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(path_);

    auto* invalid = new QHBoxLayout;
    invalidCaption_ = label("invalidCaption", "Invalid (not saved) Entries :", this);
    invalidCount_ = label("invalidCount", "0", this);
    invalid->addWidget(invalidCaption_);
    invalid->addWidget(invalidCount_);
    invalid->addStretch(1);
    invalidCaption_->setVisible(false);
    invalidCount_->setVisible(false);
    layout->addLayout(invalid);

    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton("Open Containing Folder", this);
    open->setObjectName("openFolderButton");
    skip_ = new QPushButton("Skip", this);
    skip_->setObjectName("skipButton");
    stop_ = new QPushButton("Stop", this);
    stop_->setObjectName("stopButton");
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(skip_);
    buttons->addWidget(stop_);
    layout->addLayout(buttons);
    for (QPushButton* button : {open, skip_, stop_}) noDefault(button);

    connect(open, &QPushButton::clicked, this, &CSavingDlg::openContainingFolder);
    connect(skip_, &QPushButton::clicked, this, &CSavingDlg::skip);
    connect(stop_, &QPushButton::clicked, this, &CSavingDlg::stop);
    connect(&pollTimer_, &QTimer::timeout, this, &CSavingDlg::poll);
    resize(560, sizeHint().height());
}

CSavingDlg::~CSavingDlg() {
    // exec() returns only after the worker has ended; this is the last guard.
    if (worker_.joinable()) {
        session_.stopRequested = true;
        worker_.join();
    }
}

int CSavingDlg::exec() {
    prompts_.setDialogParent(this);
    QTimer::singleShot(0, this, &CSavingDlg::startCount);
    return GuardedDialog::exec();
}

void CSavingDlg::startCount() {
    session_.reset();
    SaveCountDialog count(session_, work_.count, this);
    if (count.exec() != QDialog::Accepted) {
        // Cancelled: nothing is written and the window goes.
        countCancelled_ = true;
        done(QDialog::Rejected);
        return;
    }
    // A selection that cannot fit is said before anything is written.
    if (const auto warning =
            app::freeSpaceWarning(session_.bytesTotal, platform::freeBytesAt(session_.destinationRoot));
        warning && prompt_.ask({*warning, "Message", app::PromptButtons::YesNo, app::PromptIcon::Warning,
                                app::PromptAnswer::No}) != app::PromptAnswer::Yes) {
        countCancelled_ = true;
        done(QDialog::Rejected);
        return;
    }
    startSaving();
}

void CSavingDlg::startSaving() {
    const std::uint64_t files = session_.filesTotal;
    const std::uint64_t folders = session_.foldersTotal;
    totals_->setText(qs(app::totalsText(files, folders)));
    filesCounter_->setText(qs(app::counterText(0, files)));
    foldersCounter_->setText(qs(app::counterText(0, folders)));
    saving_ = true;
    workerDone_ = false;
    // The worker may replace destinationRoot (long-path answer for all); the
    // window keeps its own copy to read while the worker runs.
    shownRoot_ = session_.destinationRoot;
    worker_ = std::thread([this] {
        // An unexpected failure ends the save where it stands, and the
        // completion message says the save did not complete.
        try {
            if (work_.save) work_.save();
        } catch (const std::exception& error) {
            session_.abandon(error.what());
        } catch (...) {
            session_.abandon("unknown error");
        }
        session_.finished = true;
        workerDone_ = true;
    });
    pollTimer_.start(kPollMs);
}

void CSavingDlg::poll() {
    const std::uint64_t filesTotal = session_.filesTotal;
    const std::uint64_t foldersTotal = session_.foldersTotal;
    const std::uint64_t filesDone = session_.filesDone;
    const std::uint64_t foldersDone = session_.foldersDone;
    const std::uint64_t written = session_.currentWritten;
    const std::uint64_t size = session_.currentSize;

    currentName_->setText(qs(session_.currentName()));
    currentBytes_->setText(qs(app::bytesText(written, size)));
    currentBar_->setValue(app::progressPermille(written, size));
    // The counter shows the file being written: one more than those done.
    const bool writing = !workerDone_ && filesDone < filesTotal;
    filesCounter_->setText(qs(app::counterText(writing ? filesDone + 1 : filesDone, filesTotal)));
    filesBar_->setValue(app::progressPermille(filesDone, filesTotal));
    foldersCounter_->setText(qs(app::counterText(foldersDone, foldersTotal)));
    foldersBar_->setValue(app::progressPermille(foldersDone, foldersTotal));
    shownPath_ = session_.currentPath();
    path_->setText(qs(app::pathLineText(shownPath_)));
    if (const std::uint64_t invalid = session_.invalidEntries; invalid > 0) {
        invalidCount_->setText(QString::number(invalid));
        invalidCaption_->setVisible(true);
        invalidCount_->setVisible(true);
    }
    if (workerDone_) finish();
}

void CSavingDlg::finish() {
    pollTimer_.stop();
    if (worker_.joinable()) worker_.join();
    saving_ = false;
    filesCounter_->setText(qs(app::counterText(session_.filesDone, session_.filesTotal)));
    skip_->setEnabled(false);
    stop_->setEnabled(false);
    emit savingFinished();
    if (prompts_.confirmSaved(save::completionText(session_))) openPath(session_.destinationRoot);
    done(QDialog::Accepted);
}

void CSavingDlg::openPath(const std::string& path) {
    if (!hooks_.openInShell) return;
    const platform::ShellOpenResult result = hooks_.openInShell(path);
    if (result.opened) return;
    const std::string text =
        result.message.empty() ? app::shellFailureText(result.outcome, path, true) : result.message;
    if (!text.empty()) prompt_.tell(text);
}

void CSavingDlg::stop() {
    if (!saving_) return;
    if (prompt_.askYesNo(save::msg::AskStopSaving)) session_.stopRequested = true;
}

void CSavingDlg::skip() {
    if (saving_) session_.skipCurrentFile = true;
}

void CSavingDlg::openContainingFolder() {
    std::string folder = shownPath_.empty() ? std::string() : app::containingFolderOf(shownPath_);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        folder = saving_ ? shownRoot_ : session_.destinationRoot;
    }
    openPath(folder);
}

void CSavingDlg::reject() {
    // Escape never gets here (the base swallows it); the close box asks.
    stop();
}

void CSavingDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    stop();
}

}  // namespace salvage::gui
