/*
 * Shows advice while no drive is found and keeps looking until one turns up or the user cancels.
 * retry(), refresh() and a successful attachImage() all lead to startRetry(), which shows the wait
 * state and arms a timer; finishRetry() then undoes that state, lists the drives and either
 * accepts the dialog or leaves it open. retryRunning_ is set for the length of the wait and keeps
 * a second retry from starting. The file chooser, the lister and the busy check are replaceable
 * functions, and the last two may be unset.
 */
#include "gui/drives/no_device_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>
#include <vector>

#include "app/messages.h"
#include "app/unexpected_error.h"
#include "common/error.h"
#include "gui/widgets/closing_keys.h"

namespace salvage::gui {

namespace {

constexpr const char* kTitle = "Could not find any USB Removable Media connected to your System.";
// The commas separate the entries, while adjacent literals join into one; a lost comma would merge
// two pieces of advice and shift the numbering.
constexpr const char* kAdvice[] = {
    "Unplug your storage media and plug it again. Once you have connected your media, click on 'Retry' button to "
    "continue.",
    "If you are using a USB HUB to connect multiple USB Devices to your PC, Please remove the USB HUB from your PC "
    "and try connecting your storage media directly to the usb port of your System.",
    "If you are trying to recover data from the storage of a digital device such (e.g. Media Players, Gaming Devices "
    "or Compatible Mobiles). You may need to disable the bundle application of such device.",
    "Please enable USB Mass Storage mode (or File Transfer mode) of your device and connect on USB port of your "
    "System.",
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Blocks in a modal file dialog; a cancelled dialog returns an empty name, which becomes nullopt.
std::optional<std::string> chooseImageFile(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent, "Attach Disk Image", QString(),
                                                      "Disk images (*.img *.dd *.raw *.bin *.iso);;All files (*)");
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

}  // namespace

NoDeviceWindow::NoDeviceWindow(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : QDialog(parent), context_(context), prompt_(prompt), chooser_(chooseImageFile) {
    setWindowTitle("Message");
    setModal(true);

    auto* title = plainLabel(kTitle, this);
    title->setObjectName("noDeviceTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    std::vector<std::string> advices(std::begin(kAdvice), std::end(kAdvice));
#ifdef __linux__
    // Follows the four fixed entries, so it is shown as number 5 and its label is named
    // noDeviceAdvice5.
    advices.push_back(app::diskAccessAdvice(context_.profile.allDisksProfile));
#endif
    int number = 1;
    for (const std::string& advice : advices) {
        auto* row = new QHBoxLayout;
        auto* numberLabel = plainLabel(QString("%1.").arg(number), this);
        numberLabel->setAlignment(Qt::AlignTop | Qt::AlignRight);
        numberLabel->setFixedWidth(24);
        auto* text = plainLabel(QString::fromStdString(advice), this);
        text->setObjectName(QString("noDeviceAdvice%1").arg(number));
        row->addWidget(numberLabel);
        row->addWidget(text, 1);
        layout->addLayout(row);
        ++number;
    }
    auto* support = plainLabel(QString::fromStdString(context_.profile.productTitle), this);
    support->setObjectName("supportArea");
    support->setAlignment(Qt::AlignCenter);
    layout->addWidget(support);

    attach_ = new QPushButton("Attach Disk Image\u2026", this);
    attach_->setObjectName("attachImage");
    retry_ = new QPushButton("Retry", this);
    retry_->setObjectName("retry");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancel");
    // Without this, Enter could press one of the buttons, as Qt makes push buttons in a dialog
    // auto-default.
    for (QPushButton* b : {attach_, retry_, cancel_}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(attach_);
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(retry_, &QPushButton::clicked, this, &NoDeviceWindow::retry);
    // Cancel stays enabled during a wait. The timer still fires after it as long as the window
    // object exists, and finishRetry() then stops at its visibility check.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(attach_, &QPushButton::clicked, this, &NoDeviceWindow::attachImage);
}

NoDeviceWindow::~NoDeviceWindow() {
    // Gone while a Retry waited: its timer dies with the window, the wait cursor must not outlive it.
    if (retryRunning_) QApplication::restoreOverrideCursor();
}

void NoDeviceWindow::retry() { startRetry(retryDelay_); }

// Does the same as the Retry button, but nothing while the window is hidden, so no wait cursor
// appears for a window that is not on show.
void NoDeviceWindow::refresh() {
    if (isVisible()) startRetry(retryDelay_);
}

void NoDeviceWindow::attachImage() {
    if (retryRunning_) return;
    // The default chooser runs its own event loop, in which refresh() may start a retry;
    // startRetry() therefore tests retryRunning_ again afterwards.
    const auto path = chooser_ ? chooser_(this) : std::nullopt;
    if (!path) return;
    Error error;
    // A negative result means failure: the user is told why and the window stays as it was, with
    // no listing started.
    if (context_.registry->attachImage(*path, &error) < 0) {
        prompt_.tell(
            "Could not attach the disk image (" + error.detail + "). Please choose a disk image file that can be read.",
            app::PromptIcon::Warning);
        return;
    }
    // The image is already attached, so there is no need to wait before listing.
    startRetry(std::chrono::milliseconds(0));
}

// Does nothing while a retry is waiting or listingBusy_ reports a listing elsewhere; the request
// is dropped, not queued.
void NoDeviceWindow::startRetry(std::chrono::milliseconds delay) {
    if (retryRunning_) return;
    if (listingBusy_ && listingBusy_()) return;
    retryRunning_ = true;
    retry_->setEnabled(false);
    attach_->setEnabled(false);
    // Override cursors form a stack, so this push needs exactly one restore, made by finishRetry()
    // or, if the window dies first, by the destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Even a delay of 0 goes through the event loop, so finishRetry() runs after this call has
    // returned. With the window as context object, the timer does not fire once the window is
    // destroyed.
    QTimer::singleShot(delay, this, &NoDeviceWindow::finishRetry);
}

// The wait state is undone before anything can return early, so a cancelled window leaves neither
// the cursor nor the flag behind. The listing itself then runs right here, in the window's thread.
void NoDeviceWindow::finishRetry() {
    QApplication::restoreOverrideCursor();
    retryRunning_ = false;
    retry_->setEnabled(true);
    attach_->setEnabled(true);
    // Cancelled while waiting: the screen has already moved on.
    if (!isVisible()) return;
    bool found = false;
    // Qt does not support exceptions passing through its event loop, which called this function,
    // so each one is caught here.
    try {
        if (lister_) {
            found = lister_();
        } else {
            context_.registry->refresh();
            // Without a lister, only disks in the registry count as a find.
            found = !context_.registry->disks().empty();
        }
    } catch (...) {
        // A failed listing counts as nothing found; the window stays for another try.
        app::logUnexpectedError("listing drives", std::current_exception());
        found = false;
    }
    if (found) {
        // Sent before accept(), so directly connected receivers run while the window is still
        // open.
        emit drivesFound();
        accept();
    } else {
        emit nothingFound();
    }
}

void NoDeviceWindow::keyPressEvent(QKeyEvent* event) {
    // Ends the event here, because QDialog's own handler would reject the dialog on Escape; other
    // keys still reach it.
    if (isClosingKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace salvage::gui
