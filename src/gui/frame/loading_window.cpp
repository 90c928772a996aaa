/*
 * Shows a small modeless window whose bar signals activity, not measured progress. start() places
 * it and resets the count, the timer then calls tick() until stop() ends it. closing_ is true only
 * around stop()'s own close(), which is how closeEvent() tells that call from a user's attempt to
 * close the window.
 */
#include "loading_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace salvage::gui {

LoadingWindow::LoadingWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("loadingWindow");
    setWindowTitle(QStringLiteral("Message"));
    setModal(false);
    auto* text = new QLabel(QStringLiteral("Loading required information. Please wait..."));
    text->setObjectName("loadingText");
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(bar_);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &LoadingWindow::tick);
}

void LoadingWindow::start(QWidget* over) {
    // The size must be settled first, since the centring below uses rect().
    adjustSize();
    const QRect area =
        over && over->isVisible() ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - rect().center());
    show();
    raise();
    ticks_ = 0;
    bar_->setValue(0);
    timer_.start();
}

void LoadingWindow::tick() {
    ++ticks_;
    if (ticks_ >= kFullAfterTicks) {
        bar_->setValue(100);
        return;
    }
    // From 0 the bar reaches 100 at tick 50, wraps to 0 at tick 51 and stands at 96 at tick 99;
    // tick 100 then fills it.
    const int next = bar_->value() + 2;
    bar_->setValue(next > 100 ? 0 : next);
}

void LoadingWindow::stop() {
    timer_.stop();
    closing_ = true;
    close();
    closing_ = false;
}

void LoadingWindow::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter do not close it; only the listing's end does.
    event->accept();
}

void LoadingWindow::closeEvent(QCloseEvent* event) {
    if (closing_)
        event->accept();
    else
        event->ignore();
}

}  // namespace salvage::gui
