#include "gui/save/open_single_file.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/saving_view.h"
#include "app/unexpected_error.h"

namespace salvage::gui {

namespace {
constexpr int kPollMs = 50;
}

COpenSingleFile::COpenSingleFile(save::SaveSession& session, const QString& displayName, const QString& sizeText,
                                 std::function<void()> write, QWidget* parent)
    : GuardedDialog(parent), session_(session), write_(std::move(write)) {
    setObjectName("openSingleFile");
    setWindowTitle("Opening File");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel("Opening File : " + sizeText, this);
    caption->setObjectName("openingCaption");
    layout->addWidget(caption);
    auto* name = new QLabel(displayName, this);
    name->setObjectName("displayNameLabel");
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    bytes_ = new QLabel("0 / 0", this);
    bytes_->setObjectName("bytesLabel");
    layout->addWidget(bytes_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("openingBar");
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    layout->addWidget(new QLabel("This may take a while, Please wait...", this));
    auto* stopButton = new QPushButton("Stop", this);
    stopButton->setObjectName("stopButton");
    noDefault(stopButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(stopButton);
    layout->addLayout(buttons);
    connect(stopButton, &QPushButton::clicked, this, &COpenSingleFile::stop);
    connect(&pollTimer_, &QTimer::timeout, this, &COpenSingleFile::poll);
    resize(420, sizeHint().height());
}

COpenSingleFile::~COpenSingleFile() {
    if (worker_.joinable()) {
        session_.stopRequested = true;
        worker_.join();
    }
}

int COpenSingleFile::exec() {
    done_ = false;
    worker_ = std::thread([this] {
        try {
            if (write_) write_();
        } catch (...) {
            // No copy is made; the caller says so.
            app::logUnexpectedError("copying the file to open", std::current_exception());
        }
        done_ = true;
    });
    pollTimer_.start(kPollMs);
    return GuardedDialog::exec();
}

void COpenSingleFile::poll() {
    const std::uint64_t written = session_.currentWritten;
    const std::uint64_t size = session_.currentSize;
    bytes_->setText(QString::fromStdString(app::bytesText(written, size)));
    bar_->setValue(app::progressPermille(written, size));
    if (!done_) return;
    pollTimer_.stop();
    if (worker_.joinable()) worker_.join();
    done(QDialog::Accepted);
}

void COpenSingleFile::stop() {
    // The writer ends the file where it stands; what was written is opened.
    session_.stopRequested = true;
    session_.skipCurrentFile = true;
}

void COpenSingleFile::reject() {}

void COpenSingleFile::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace salvage::gui
