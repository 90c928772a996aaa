/*
 * Builds a small non-modal dialog whose look changes on a timer while the real work runs
 * elsewhere. start() resets the tick count, places the window and runs the timer; a timeout goes
 * through tick() to showDots(), which enables the dot litDot() picks. finish() stops the timer and
 * hides the window without destroying it, so one object serves many waits.
 */
#include "gui/results/populate_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace salvage::gui {

PopulateWindow::PopulateWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("populateWindow");
    setWindowTitle("Populating List Items, Please wait....");
    // Without a system menu or close button hint, the title bar offers the user nothing to close
    // the window with.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("Populating List Items\n\nIt may take a while, Please wait...", this);
    text->setObjectName("populateText");
    layout->addWidget(text);

    bar_ = new QProgressBar(this);
    bar_->setObjectName("populateBar");
    bar_->setRange(0, 0);  // a moving bar: the length of a listing is not known
    bar_->setTextVisible(false);
    layout->addWidget(bar_);

    auto* row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        dots_[i] = new QLabel(QString::fromUtf8("\u25CF"), this);
        dots_[i]->setObjectName(QString("populateDot%1").arg(i));
        row->addWidget(dots_[i]);
    }
    row->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("populateCancel");
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    row->addWidget(cancel_);
    layout->addLayout(row);

    timer_ = new QTimer(this);
    timer_->setInterval(kDotTickMs);
    connect(timer_, &QTimer::timeout, this, &PopulateWindow::tick);
    // The window is already hidden when the signal goes out. The signal merely asks for the work
    // to stop, so the work may still run for a while.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        finish();
        emit cancelRequested();
    });
    showDots();
}

void PopulateWindow::start() {
    ticks_ = 0;
    showDots();
    adjustSize();
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // Both rectangles are in screen coordinates, as move() needs for a top-level window.
    const QRect area = over ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    raise();
    activateWindow();
    timer_->start();
}

void PopulateWindow::finish() {
    timer_->stop();
    hide();
}

void PopulateWindow::tick() {
    ++ticks_;
    showDots();
}

// With ticks_ at 0 or 1 dot 0 is lit, at 2 or 3 dot 1, at 4 or 5 dot 2, and 6 gives dot 0 again.
void PopulateWindow::showDots() {
    // Each dot stays lit for two ticks, then the next one.
    for (int i = 0; i < 3; ++i) dots_[i]->setEnabled(i == litDot());
}

void PopulateWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (cancel_->hasFocus()) cancel_->click();
            event->accept();
            return;
        case Qt::Key_Escape:
        case Qt::Key_Pause:
        case Qt::Key_Cancel:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// QDialog sends Escape and similar dismissals here, and the empty body keeps the window open.
void PopulateWindow::reject() {}

void PopulateWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace salvage::gui
