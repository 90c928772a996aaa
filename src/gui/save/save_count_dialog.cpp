#include "gui/save/save_count_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/unexpected_error.h"

namespace salvage::gui {

namespace {
constexpr int kPollMs = 50;
constexpr int kDotMs = 500;
}  // namespace

SaveCountDialog::SaveCountDialog(save::SaveSession& session, std::function<void()> count, QWidget* parent)
    : GuardedDialog(parent), session_(session), count_(std::move(count)) {
    setObjectName("saveCount");
    setWindowTitle("Saving Data");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel("Calculating Total Number of Files, Please Wait", this));
    for (auto*& dot : dots_) {
        dot = new QLabel(QString::fromUtf8("\u25CF"), this);
        dot->setEnabled(false);
        heading->addWidget(dot);
    }
    heading->addStretch(1);
    layout->addLayout(heading);

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel("Total Files :", this), 0, 0);
    files_ = new QLabel("0", this);
    files_->setObjectName("countFiles");
    totals->addWidget(files_, 0, 1);
    totals->addWidget(new QLabel("Total Folders :", this), 1, 0);
    folders_ = new QLabel("0", this);
    folders_->setObjectName("countFolders");
    totals->addWidget(folders_, 1, 1);
    totals->setColumnStretch(1, 1);
    layout->addLayout(totals);

    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // the total is what is being found
    layout->addWidget(bar);

    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    noDefault(cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &SaveCountDialog::reject);

    connect(&pollTimer_, &QTimer::timeout, this, &SaveCountDialog::poll);
    connect(&dotTimer_, &QTimer::timeout, this, &SaveCountDialog::lightNextDot);
}

SaveCountDialog::~SaveCountDialog() {
    session_.stopRequested = session_.stopRequested || !done_;
    if (worker_.joinable()) worker_.join();
}

int SaveCountDialog::exec() {
    done_ = false;
    worker_ = std::thread([this] {
        // An unexpected failure ends the count where it stands.
        try {
            if (count_) count_();
        } catch (...) {
            app::logUnexpectedError("counting the files to save", std::current_exception());
        }
        done_ = true;
    });
    pollTimer_.start(kPollMs);
    dotTimer_.start(kDotMs);
    lightNextDot();
    return GuardedDialog::exec();
}

void SaveCountDialog::poll() {
    files_->setText(QString::number(session_.filesTotal.load()));
    folders_->setText(QString::number(session_.foldersTotal.load()));
    if (!done_) return;
    pollTimer_.stop();
    dotTimer_.stop();
    if (worker_.joinable()) worker_.join();
    GuardedDialog::accept();
}

void SaveCountDialog::lightNextDot() {
    for (int i = 0; i < 3; ++i) dots_[i]->setEnabled(i == litDot_);
    litDot_ = (litDot_ + 1) % 3;
}

void SaveCountDialog::reject() {
    // Cancel (or the close box): the walk stops at its next item; the dialog
    // does not wait for it.
    session_.stopRequested = true;
    pollTimer_.stop();
    dotTimer_.stop();
    GuardedDialog::reject();
}

}  // namespace salvage::gui
