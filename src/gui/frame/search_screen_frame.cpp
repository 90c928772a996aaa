/*
 * Runs the life of a search screen: layout, scan worker, progress, stopping, and leaving by Back
 * or the close box. startScanWorker() runs the scan on scanSlot_ and, when the work ends, queues a
 * step back to the screen's thread that stops the timers and calls scanEnded(). requestStop() uses
 * a second thread, stopperSlot_, to end the scan while the window stays responsive; the queued
 * step then finishes the screen as usual. machine_ follows the scan's state, scanStopRequested_
 * marks a scan that did not complete, and leaving_ must be set before the window may close.
 */
#include "search_screen_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <thread>

#include "app/exit_confirmation.h"
#include "app/mode_layout.h"
#include "app/unreadable_report.h"
#include "gui/widgets/closing_keys.h"
#include "please_wait_window.h"

namespace salvage::gui {

namespace {

// Subtracts half the widget's size from the middle of the primary screen's free area, so the size
// must be settled first. In an area of 1920 x 1040 at the origin, a 200 x 100 window goes to (959
// - 99, 519 - 49) = (860, 470).
void centreOnScreen(QWidget* w) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    w->move(area.center() - w->rect().center());
}

}  // namespace

SearchScreenFrame::SearchScreenFrame(app::AppContext& context, app::Prompt& prompt, SearchMode mode, QWidget* parent)
    : QDialog(parent), context_(context), prompt_(prompt), mode_(mode) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);

    pages_ = new QStackedWidget;
    column->addWidget(pages_, 1);

    progressRow_ = new QWidget;
    auto* grid = new QGridLayout(progressRow_);
    grid->setContentsMargins(0, 0, 0, 0);
    rangeLabel_ = new QLabel;
    rangeLabel_->setObjectName("rangeLabel");
    rangeLabel_->setTextFormat(Qt::PlainText);
    sectorLabel_ = new QLabel;
    sectorLabel_->setObjectName("sectorLabel");
    sectorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wide enough for the largest 64-bit number, so the column does not shift as the sector number
    // grows.
    sectorLabel_->setMinimumWidth(
        sectorLabel_->fontMetrics().horizontalAdvance(QStringLiteral("18446744073709551615")));
    progress_ = new QProgressBar;
    progress_->setObjectName("progressBar");
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    grid->addWidget(rangeLabel_, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Current sector:")), 0, 1, Qt::AlignRight);
    grid->addWidget(sectorLabel_, 0, 2);
    grid->addWidget(progress_, 1, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    column->addWidget(progressRow_);
    progressRow_->hide();

    status_ = new QLabel;
    status_->setObjectName("statusLine");
    // The status line carries names read from the disk: never rich text.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    // Room for three lines is reserved, so a status that wraps to two or three does not push the
    // controls around.
    status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 3);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    backButton_ = new QPushButton(QStringLiteral("Back"));
    backButton_->setObjectName("back");
    refreshButton_ = new QPushButton(QStringLiteral("Refresh Drive List"));
    refreshButton_->setObjectName("refreshDriveList");
    stopButton_ = new QPushButton(QStringLiteral("Stop"));
    stopButton_->setObjectName("stop");
    stopButton_->hide();
    // Push buttons in a QDialog are auto-default, and Enter would otherwise press one of them.
    for (QPushButton* b : {backButton_, refreshButton_, stopButton_}) b->setAutoDefault(false);
    commands_ = new QHBoxLayout;
    buttons->addWidget(backButton_);
    buttons->addWidget(refreshButton_);
    buttons->addStretch(1);
    buttons->addLayout(commands_);
    buttons->addWidget(stopButton_);
    column->addLayout(buttons);

    // Small displays: the screen scrolls instead of leaving the display.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the window's size down to this minimum; below it the scroll bars appear.
    content->setMinimumSize(760, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    resize(980, 560);

    connect(backButton_, &QPushButton::clicked, this, [this] { back(); });
    connect(refreshButton_, &QPushButton::clicked, this, &SearchScreenFrame::refreshDriveList);
    connect(stopButton_, &QPushButton::clicked, this, &SearchScreenFrame::requestStop);

    progressTimer_.setInterval(kProgressTimerMs);
    treeRefreshTimer_.setInterval(kTreeRefreshTimerMs);
    connect(&progressTimer_, &QTimer::timeout, this, &SearchScreenFrame::onProgressTimer);
    connect(&treeRefreshTimer_, &QTimer::timeout, this, &SearchScreenFrame::onTreeRefreshTimer);
}

SearchScreenFrame::~SearchScreenFrame() {
    // Subclasses stop their workers first; this only catches a missed one.
    scanSlot_.wait();
    // The workers use this object, so each slot is waited for before the members go. No stop is
    // requested here: a scan still running is waited out to its own end.
    stopperSlot_.wait();
    treeRefreshSlot_.wait();
    delete pleaseWait_;
}

// Only the scan is told to stop; the stopper and the tree refresh are left to end by themselves.
// The request comes before the first wait, which would otherwise last as long as the scan.
void SearchScreenFrame::stopAllWorkers() {
    if (scanSlot_.running()) stopScanWork();
    scanSlot_.wait();
    stopperSlot_.wait();
    treeRefreshSlot_.wait();
}

bool SearchScreenFrame::saveScanLog() {
    prompt_.tell(
        "Saving the scanning log is not available in this version.\n\nChoose not to save the log to go on, or "
        "keep the results on screen.");
    return false;
}

// Returns false when a scan is already running or the thread cannot be started; in the second case
// the state machine is put back. The work runs off the screen's thread, so it must not touch
// widgets.
bool SearchScreenFrame::startScanWorker(std::function<void()> work) {
    if (scanSlot_.running()) return false;
    scanStopRequested_ = false;
    completionShown_ = false;
    machine_.scanStarted();
    const bool started = scanSlot_.start([this, work = std::move(work)] {
        // An unexpected failure ends the scan where it stands; the screen
        // still finishes, says why, and calls the scan stopped, not completed.
        std::string failure;
        try {
            work();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        // Widgets may be used only on the screen's thread, so the finishing is queued to it. With
        // the screen as context object, Qt drops the call if the screen is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                // Both threads are waited for before the screen is finished, because requestStop()
                // ignores the button while stopperSlot_ still counts as running.
                scanSlot_.wait();
                stopperSlot_.wait();
                progressTimer_.stop();
                treeRefreshTimer_.stop();
                // A stop question still open has lost its subject; it must
                // not stay behind the completion message.
                prompt_.withdraw(app::msg::AskStop);
                if (!failure.empty()) {
                    // Reuses the stop flag so that completionMessage() reports a stopped scan; it
                    // has to be set before scanEnded().
                    scanStopRequested_ = true;
                    prompt_.tell(app::scanFailureText(failure), app::PromptIcon::Warning);
                }
                scanEnded();
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        machine_.scanEnded();
        return false;
    }
    // A very short scan may have ended by now, but its finishing step waits in this thread's event
    // queue, so the scanning display is set up first and taken down afterwards.
    setProgressVisible(true);
    showState(app::ScreenState::Scanning);
    setStatus(app::msg::Scanning);
    progressTimer_.start();
    treeRefreshTimer_.start();
    return true;
}

// Undoes what requestStop() and showPleaseWait() did to the screen, and does no harm to the
// display when no stop was asked for. The state machine is told first, because showState() takes
// the state from it.
void SearchScreenFrame::finishSearch(bool found) {
    hidePleaseWait();
    unsetCursor();
    pages_->setEnabled(true);
    machine_.scanEnded();
    setProgressVisible(false);
    showState(machine_.state());
    setStatus(resultsStatus());
    show();
    // Basic and Deep show the message once per scan: a second call still refreshes state and
    // status but returns here, until startScanWorker() clears the flag. Other modes show it on
    // each call.
    const bool oncePerScan = mode_ == SearchMode::Basic || mode_ == SearchMode::Deep;
    if (oncePerScan) {
        if (completionShown_) return;
        completionShown_ = true;
    }
    // The completion message (CMsgStand): caption "Message", modal over the
    // screen; it also tells where the device could not be read.
    std::string text = completionMessage(found);
    if (const auto device = context_.reader.sharedDevice()) {
        const std::string unreadable = app::unreadableText(device->unreadable());
        if (!unreadable.empty()) text += "\n\n" + unreadable;
    }
    prompt_.tell(text);
}

std::string SearchScreenFrame::completionMessage(bool found) const {
    return app::completionText(mode_, found, scanStopRequested_, scanStopRequested_ ? stopPoint() : std::nullopt);
}

// A device opening that can be cancelled takes the click first. Otherwise the click counts only
// while a scan runs and no earlier stop is under way.
void SearchScreenFrame::requestStop() {
    if (openingCanceller_ && openingCanceller_()) return;
    if (!scanSlot_.running() || stopperSlot_.running()) return;
    if (!prompt_.askYesNo(app::msg::AskStop)) return;
    if (!scanSlot_.running()) return;  // ended while the question was open
    // Set before the stopper starts, so that the scan's finishing step, whenever it arrives,
    // already sees a stopped scan.
    scanStopRequested_ = true;
    treeRefreshTimer_.stop();
    progressTimer_.stop();
    setCursor(Qt::WaitCursor);
    pages_->setEnabled(false);
    // The wait for the scan happens on this thread, not the screen's, which must keep running its
    // event loop to paint and to receive the finishing step.
    const bool started = stopperSlot_.start([this] {
        stopScanWork();
        // The worker arranges what it found and ends; its end finishes the screen.
        scanSlot_.waitUntilFree();
    });
    if (started) showPleaseWait();
}

// Goes back one step: from results to the drive selection, and from there out of the screen.
// Cancel, or Yes with a save that fails, leaves the results untouched, since nothing is cleared
// before both checks have passed.
void SearchScreenFrame::back() {
    switch (app::decideBack(activity())) {
        case app::BackAction::RefuseScanRunning:
            prompt_.tell(app::msg::ScanRunning);
            return;
        case app::BackAction::AskSaveLogThenDriveSelection: {
            app::PromptRequest ask{app::msg::AskSaveLog, "Message", app::PromptButtons::YesNoCancel,
                                   app::PromptIcon::Information, app::PromptAnswer::Yes};
            const app::PromptAnswer answer = prompt_.ask(ask);
            if (answer == app::PromptAnswer::Cancel) return;
            if (answer == app::PromptAnswer::Yes && !saveScanLog()) return;
            [[fallthrough]];
        }
        case app::BackAction::ToDriveSelection:
            clearResults();
            machine_.backToDriveSelection();
            context_.pendingLogPath.clear();
            context_.reader.closeDevice();
            showState(app::ScreenState::DriveSelection);
            setStatus(app::driveSelectionHint(offersPartitionSearch()));
            return;
        case app::BackAction::CloseScreen:
            leaveScreen();
            return;
    }
}

// The main window is enabled and shown before this one closes, so the user is not left without a
// window.
void SearchScreenFrame::leaveScreen() {
    context_.currentMode = SearchMode::None;
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->show();
        centreOnScreen(mainWindow_);
    }
    // Has to come before done(): reject() and closeEvent() refuse to close the screen while this
    // is false.
    leaving_ = true;
    done(QDialog::Accepted);
    emit screenClosed();
}

void SearchScreenFrame::refreshDriveList() {
    if (auto refusal = app::refreshRefusal(activity())) {
        prompt_.tell(*refusal);
        return;
    }
    rebuildDriveList();
}

void SearchScreenFrame::exitProgram() {
    if (scanSlot_.running()) stopScanWork();
    scanSlot_.wait();
    leaving_ = true;
    emit exitRequested();
}

// Once leaving_ is set the close goes through without a question. Otherwise the event is ignored
// first, so each early return keeps the screen open, and it is accepted only after exitProgram().
void SearchScreenFrame::closeEvent(QCloseEvent* event) {
    if (leaving_) {
        event->accept();
        return;
    }
    event->ignore();
    if (app::decideClose(activity()) == app::CloseAction::ConfirmUnsavedResults) {
        switch (app::askExitConfirmation(prompt_)) {
            case app::ExitChoice::SaveBeforeExit:
                if (!saveScanLog()) return;
                break;
            case app::ExitChoice::ExitWithoutSaving:
                break;
            case app::ExitChoice::DoNotExit:
                return;
        }
    } else if (!prompt_.askYesNo(app::askExitText(context_.profile.productTitle))) {
        return;
    }
    exitProgram();
    event->accept();
}

void SearchScreenFrame::keyPressEvent(QKeyEvent* event) {
    // The screen closes only through its buttons.
    if (isClosingKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SearchScreenFrame::reject() {
    // Escape must not close the screen; leaving goes through Back or the close box.
    if (leaving_) QDialog::reject();
}

// bar_ is computed first because the widget's range comes from its maximum, which must fit an int.
// The range ends are kept for setProgress(), and the start time is taken before the first text is
// made from it.
void SearchScreenFrame::resetProgress(std::uint64_t first, std::uint64_t last, std::uint64_t step) {
    app::resetProgress(bar_, first, last, step);
    barFirst_ = first;
    barLast_ = last;
    progressStart_ = clock_();
    progress_->setRange(0, static_cast<int>(bar_.maximum));
    showProgress();
}

void SearchScreenFrame::setProgress(std::uint64_t position, bool absolute, bool mayGoBack) {
    app::setProgress(bar_, barFirst_, barLast_, position, absolute, mayGoBack);
    showProgress();
}

void SearchScreenFrame::showProgress() {
    progress_->setValue(static_cast<int>(bar_.position));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - progressStart_);
    // The bar's format is the whole text; no placeholder of it ("%p", "%v",
    // "%m") can come out of the percent and the words.
    progress_->setFormat(QString::fromStdString(app::progressBarText(bar_, elapsed)));
}

// hidePleaseWait() enables this screen again but not the main window, which stays disabled until
// leaveScreen().
void SearchScreenFrame::showPleaseWait() {
    setEnabled(false);
    if (mainWindow_) mainWindow_->setEnabled(false);
    if (!pleaseWait_) pleaseWait_ = new PleaseWaitWindow(this);
    // Centring uses the window's size, so it is fitted to its text first.
    pleaseWait_->adjustSize();
    centreOnScreen(pleaseWait_);
    pleaseWait_->show();
    pleaseWait_->raise();
    pleaseWait_->setEnabled(false);
}

void SearchScreenFrame::hidePleaseWait() {
    setEnabled(true);
    if (pleaseWait_) {
        pleaseWait_->hide();
        pleaseWait_->deleteLater();
        // Cleared at once, although the window itself is deleted later from the event loop: the
        // next showPleaseWait() then makes a new one and the destructor does not delete this one
        // twice.
        pleaseWait_ = nullptr;
    }
}

void SearchScreenFrame::setStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

// The Stop button needs both flags, so hiding the progress hides it too.
void SearchScreenFrame::setProgressVisible(bool visible, bool withStop) {
    progressRow_->setVisible(visible);
    stopButton_->setVisible(visible && withStop);
}

// Ticks before checking the worker, so a tick that finds the scan ended still shows its last
// position.
void SearchScreenFrame::onProgressTimer() {
    progressTick();
    if (!scanSlot_.running()) progressTimer_.stop();
}

// A stop request ends the refreshes even while the worker is still winding down.
void SearchScreenFrame::onTreeRefreshTimer() {
    if (!scanSlot_.running() || scanStopRequested_) {
        treeRefreshTimer_.stop();
        return;
    }
    treeRefreshTick();
}

}  // namespace salvage::gui
