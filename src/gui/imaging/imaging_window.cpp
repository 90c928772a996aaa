/*
 * Runs a disk copy on a worker thread and follows it from the UI thread by polling. startRun
 * prepares a session and hands it to the thread; a repeating timer calls tick, which redraws from
 * the shared progress_ until the worker sets workerDone_, and finishRun then joins the thread and
 * reads its result. Stop only raises a flag in progress_, so a stopped run ends along the same
 * path. state_ is changed in setState alone, which also sets the buttons and fields to match.
 */
#include "gui/imaging/imaging_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/imaging/rescue_map_view.h"

namespace salvage::gui {

namespace {

// Milliseconds between polls: about five redraws a second, and up to this long between the
// worker's end and finishRun.
constexpr int kTickMs = 200;

// The swatch takes its colour from the map view itself, so legend and map cannot disagree. The
// entry has no parent until the caller adds it to a layout.
QWidget* legendEntry(app::MapCell cell, const QString& text) {
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 8, 0);
    auto* swatch = new QLabel;
    swatch->setFixedSize(12, 12);
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(RescueMapView::colourOf(cell).name()));
    row->addWidget(swatch);
    row->addWidget(new QLabel(text));
    return entry;
}

}  // namespace

ImagingWindow::ImagingWindow(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : QDialog(parent), context_(context), prompt_(prompt) {
    setObjectName("ImagingWindow");
    setWindowTitle(QStringLiteral("Create Disk Image"));
    auto* column = new QVBoxLayout(this);

    auto* intro = new QLabel(QStringLiteral(
        "Copies a failing disk into an image file, the readable areas first, and keeps a map of what could not be "
        "read beside the image. Recover from the image afterwards: every extra hour of reading a failing disk can "
        "lose more of it."));
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* form = new QFormLayout;
    device_ = new QComboBox;
    device_->setObjectName("imagingDevice");
    device_->setEditable(true);
    // Without this, pressing Enter on a typed path would add it to the list of disks.
    device_->setInsertPolicy(QComboBox::NoInsert);
    for (const platform::DiskSource& disk : context_.registry->disks())
        device_->addItem(QString::fromStdString(disk.backingPath));
    // Adding the first item selects it; -1 empties the field again, so no disk is chosen until the
    // user picks one.
    device_->setCurrentIndex(-1);
    device_->setToolTip(QStringLiteral("A disk of this machine, or a path to a device or an image file"));
    form->addRow(QStringLiteral("Device:"), device_);

    auto* imageRow = new QHBoxLayout;
    image_ = new QLineEdit;
    image_->setObjectName("imagingImage");
    image_->setPlaceholderText(QStringLiteral("the image file to write, on another drive"));
    imageRow->addWidget(image_, 1);
    browse_ = new QPushButton(QStringLiteral("Browse…"));
    // Push buttons in a QDialog are auto-default, so Enter in a text field could press one. It is
    // turned off here and for the buttons below.
    browse_->setAutoDefault(false);
    connect(browse_, &QPushButton::clicked, this, &ImagingWindow::chooseImageFile);
    imageRow->addWidget(browse_);
    form->addRow(QStringLiteral("Image file:"), imageRow);
    column->addLayout(form);

    map_ = new RescueMapView;
    column->addWidget(map_, 1);
    auto* legend = new QHBoxLayout;
    legend->addWidget(legendEntry(app::MapCell::Read, QStringLiteral("read")));
    legend->addWidget(legendEntry(app::MapCell::Bad, QStringLiteral("bad")));
    legend->addWidget(legendEntry(app::MapCell::Failed, QStringLiteral("failed, to be read sector by sector")));
    legend->addWidget(legendEntry(app::MapCell::NotTried, QStringLiteral("not tried")));
    legend->addStretch(1);
    column->addLayout(legend);

    bar_ = new QProgressBar;
    // The bar counts in thousandths; the text shows the whole percent.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("%p%"));
    column->addWidget(bar_);
    numbers_ = new QLabel;
    numbers_->setObjectName("imagingNumbers");
    column->addWidget(numbers_);
    outcome_ = new QLabel;
    outcome_->setObjectName("imagingOutcome");
    outcome_->setWordWrap(true);
    // Room for the two lines of the longest outcome, so the map does not move when it comes.
    outcome_->setMinimumHeight(2 * outcome_->fontMetrics().lineSpacing() + 4);
    column->addWidget(outcome_);

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("Start"));
    stop_ = new QPushButton(QStringLiteral("Stop"));
    resume_ = new QPushButton(QStringLiteral("Resume"));
    attach_ = new QPushButton(QStringLiteral("Attach this image"));
    close_ = new QPushButton(QStringLiteral("Close"));
    for (QPushButton* b : {start_, stop_, resume_, attach_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    close_->setAutoDefault(false);
    buttons->addWidget(close_);
    column->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &ImagingWindow::startRun);
    // Resume needs no path of its own: preparing the session finds out whether there is a map to
    // go on from.
    connect(resume_, &QPushButton::clicked, this, &ImagingWindow::startRun);
    connect(stop_, &QPushButton::clicked, this, &ImagingWindow::stopRun);
    connect(attach_, &QPushButton::clicked, this, &ImagingWindow::attachImage);
    connect(close_, &QPushButton::clicked, this, &ImagingWindow::reject);

    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &ImagingWindow::tick);
    // Comes after the widgets are built, because setState uses the fields and buttons through
    // their pointers.
    setState(app::ImagingScreenState::Choosing);
    resize(640, 520);
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses session_
// and progress_ through this window, so it has to be joined before the members go.
ImagingWindow::~ImagingWindow() { endWorker(); }

void ImagingWindow::setState(app::ImagingScreenState state) {
    state_ = state;
    const app::ImagingCommands c = app::imagingCommands(state);
    device_->setEnabled(c.choose);
    image_->setEnabled(c.choose);
    browse_->setEnabled(c.choose);
    start_->setVisible(c.start);
    // Stop is shown when neither Start nor Resume is. It can be visible yet greyed out, as its
    // enabling is a separate command.
    stop_->setVisible(!c.start && !c.resume);
    stop_->setEnabled(c.stop);
    resume_->setVisible(c.resume);
    attach_->setEnabled(c.attach);
    close_->setEnabled(c.close);
}

// An existing file can be picked without an overwrite question, since a run may go on from an
// image begun earlier. Cancelling gives an empty name and leaves the field as it was.
void ImagingWindow::chooseImageFile() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Image file"), image_->text(),
                                                      QStringLiteral("Disk images (*.img);;All files (*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) image_->setText(file);
}

void ImagingWindow::startRun() {
    const std::string device = device_->currentText().trimmed().toStdString();
    const std::string image = image_->text().trimmed().toStdString();
    // An empty refusal means that both entries are accepted. Otherwise the state is left alone,
    // and the user can correct the fields.
    if (const std::string refusal = app::imagingStartRefusal(device, image); !refusal.empty()) {
        prompt_.tell(refusal, app::PromptIcon::Warning);
        return;
    }
    imaging::ImageRequest request;
    request.sourcePath = device;
    request.imagePath = image;
    request.commandLine = "salvage (Create Disk Image) " + device + " to " + image;
    request.options = options_;
    std::string error;
    // A run after Stop finds the map it left and goes on from it.
    session_ = imaging::ImageSession::prepare(request, error);
    if (!session_) {
        outcome_->setText(QString::fromStdString(error));
        prompt_.tell(error, app::PromptIcon::Warning);
        // No thread or timer has been started at this point, so finishRun does not follow and
        // runEnded is not emitted.
        setState(app::ImagingScreenState::Failed);
        return;
    }
    // Kept apart from the text field, so that attachImage uses the image of the run even if the
    // field is edited later.
    imagePath_ = image;
    // Each run gets a new object, so a stop request from the run before does not carry over. The
    // map is published before the thread exists, which gives the first showProgress something to
    // draw.
    progress_ = std::make_unique<imaging::RescueProgress>();
    progress_->publish(session_->map());
    meter_ = std::make_unique<app::ImagingStatusMeter>();
    outcome_->setText(session_->resumed()
                          ? QStringLiteral("Going on from the map %1.").arg(QString::fromStdString(session_->mapPath()))
                          : QString());
    // Must be cleared before the thread starts: clearing it afterwards could wipe out the mark of
    // a worker that ended at once, and tick would then wait for ever.
    workerDone_ = false;
    worker_ = std::thread([this] {
        result_ = session_->run(*progress_);
        // Set last, so that result_ is complete by the time tick sees the mark.
        workerDone_ = true;
    });
    setState(app::ImagingScreenState::Running);
    showProgress();
    timer_->start();
}

// Does not wait for the thread. The window stays responsive in the Stopping state until a later
// tick finds the worker done.
void ImagingWindow::stopRun() {
    if (!progress_ || state_ != app::ImagingScreenState::Running) return;
    progress_->stopRequested = true;
    setState(app::ImagingScreenState::Stopping);
}

void ImagingWindow::showProgress() {
    const app::ImagingStatus status = meter_->sample(*progress_);
    const std::uint64_t size = progress_->size.load();
    const std::uint64_t left = progress_->nonTried.load() + progress_->nonTrimmed.load() + progress_->nonScraped.load();
    // Thousandths of the source that need no more work. With 1,000,000 bytes and 250,000 left this
    // is 750, shown as 75%. Bad areas are not part of what is left, so they count as done. The
    // counters are loaded one by one while the worker may change them; the min keeps the unsigned
    // subtraction from wrapping if their sum exceeds the size. A size of 0 shows a full bar and
    // avoids dividing by zero.
    bar_->setValue(size == 0 ? 1000 : static_cast<int>((size - std::min(size, left)) * 1000 / size));
    numbers_->setText(QString::fromStdString(app::imagingStatusText(status)));
    map_->setMap(progress_->mapSnapshot(), size);
}

void ImagingWindow::tick() {
    if (!progress_) return;
    showProgress();
    if (workerDone_) finishRun();
}

void ImagingWindow::finishRun() {
    timer_->stop();
    if (worker_.joinable()) worker_.join();
    // With the worker joined, the session's map can be read from this thread. Publishing it once
    // more makes the last drawing show the final figures and not those of the last poll.
    progress_->publish(session_->map());
    showProgress();
    outcome_->setText(QString::fromStdString(app::imagingOutcomeText(
        result_.outcome, session_->map(), session_->mapPath(), session_->failureText(result_))));
    setState(app::stateAfter(result_.outcome));
    // The image and the map are closed; Resume opens them again.
    session_.reset();
    // Sent last, when the state is set and the session is closed, so receivers can rely on both.
    emit runEnded();
}

void ImagingWindow::attachImage() {
    Error error;
    const int disk = context_.registry->attachImage(imagePath_, &error);
    // A negative number means failure. The window stays open, so attaching can be tried again.
    if (disk < 0) {
        prompt_.tell("Could not attach the disk image " + imagePath_ + ": " + error.detail, app::PromptIcon::Warning);
        return;
    }
    attachedDisk_ = disk;
    // Sent before accept(), while the window is still open: the receiver in main reads imagePath()
    // from it, and the window is destroyed soon after exec() returns.
    emit imageAttached(disk);
    accept();
}

// Does nothing if no run was started or finishRun has already joined it. Otherwise it blocks until
// the worker returns, and runEnded is not emitted.
void ImagingWindow::endWorker() {
    if (!worker_.joinable()) return;
    if (progress_) progress_->stopRequested = true;
    worker_.join();
    timer_->stop();
}

// The Close button and the Escape key both arrive here, so the check on the state covers them
// together.
void ImagingWindow::reject() {
    // The window stays while a run goes on: Stop first, so that the map is saved where it ended.
    if (!app::imagingCommands(state_).close) return;
    QDialog::reject();
}

void ImagingWindow::closeEvent(QCloseEvent* event) {
    if (!app::imagingCommands(state_).close) {
        // An ignored close event leaves the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace salvage::gui
