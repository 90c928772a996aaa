/*
 * Opens the search screen of a mode, one at a time, and brings the main window back when it ends.
 * open() shows the loading window, builds the screen, connects its signals and starts its
 * initialise(); drivesListed then leads to screenReady(), which puts the screen in place of the
 * loading window and the main window. The screen's finished signal leads to screenFinished(),
 * which resets the state and may open the next screen at once for a pending log or deep search.
 * screen_ and loading_ are QPointers, so they turn null when their window is deleted elsewhere.
 */
#include "mode_launcher.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/drive_details.h"
#include "app/mode_layout.h"
#include "gui/basic/basic_search_screen.h"
#include "gui/deep/deep_search_screen.h"
#include "gui/drives/no_device_window.h"
#include "gui/frame/tree_search_screen.h"
#include "gui/photo/raw_search_screen.h"
#include "gui/signature/sig_duplicate_screen.h"
#include "loading_window.h"
#include "platform/program_paths.h"
#include "save/open_copy.h"

namespace salvage::gui {

std::string modeNotAvailableText(SearchMode mode, const app::ProductProfile& profile) {
    return app::searchModeName(mode, profile) +
           " is not available in this version yet.\n\nPlease use Basic Search to recover your data.";
}

ModeLauncher::ModeLauncher(app::AppContext& context, app::Prompt& prompt, QWidget& mainWindow, QObject* parent)
    : QObject(parent), context_(context), prompt_(prompt), mainWindow_(mainWindow) {
    exit_ = [] {
        save::deleteTemporaryCopies(platform::privateTempFolder());
        QCoreApplication::exit(0);
    };
}

ModeLauncher::~ModeLauncher() {
    // The screens are given no parent when they are created, so nobody else deletes one that is
    // still open. Deleting a null pointer does nothing, so a loading window already gone is no
    // problem.
    delete screen_.data();
    delete loading_.data();
}

// The cast gives null both when no screen is open and when the open one is of another class; the
// accessors below work the same way.
CBasicSearch* ModeLauncher::basicScreen() const { return qobject_cast<CBasicSearch*>(screen_.data()); }

CDeepSearch* ModeLauncher::deepScreen() const { return qobject_cast<CDeepSearch*>(screen_.data()); }

CRawSearch* ModeLauncher::photoScreen() const { return qobject_cast<CRawSearch*>(screen_.data()); }

CSigDuplicate* ModeLauncher::signatureScreen() const { return qobject_cast<CSigDuplicate*>(screen_.data()); }

TreeSearchScreen* ModeLauncher::treeScreen() const { return qobject_cast<TreeSearchScreen*>(screen_.data()); }

LoadingWindow* ModeLauncher::loadingWindow() const { return loading_.data(); }

void ModeLauncher::runMode(SearchMode mode) { open(mode, false); }

void ModeLauncher::openForPendingLog(SearchMode mode) { open(mode, true); }

void ModeLauncher::open(SearchMode mode, bool keepPendingLog) {
    if (screenOpen()) {
        // One screen at a time: the command has no effect, not even on the mode.
        context_.currentMode = openMode_;
        return;
    }
    const bool known = mode == SearchMode::Basic || mode == SearchMode::Deep || mode == SearchMode::Photo ||
                       mode == SearchMode::Video || mode == SearchMode::Signature;
    if (!known) {
        context_.currentMode = SearchMode::None;
        prompt_.tell(modeNotAvailableText(mode, context_.profile));
        return;
    }
    context_.currentMode = mode;
    // A plain mode command drops a log path left over from before, so that only
    // openForPendingLog() hands one to the new screen.
    if (!keepPendingLog) context_.pendingLogPath.clear();
    openMode_ = mode;
    exiting_ = false;

    loading_ = new LoadingWindow(&mainWindow_);
    // Closing the window deletes it and turns loading_ null, which is why screenReady() tests the
    // pointer.
    loading_->setAttribute(Qt::WA_DeleteOnClose);
    loading_->start(&mainWindow_);

    // The screen shows once it has listed its drives.
    TreeSearchScreen* tree = nullptr;
    // One of tree and carve is set, the other stays null. They give access to drivesListed and
    // initialise(), which are reached through these two base classes.
    CarveScreen* carve = nullptr;
    switch (mode) {
        case SearchMode::Deep:
            screen_ = tree = new CDeepSearch(context_, prompt_);
            break;
        case SearchMode::Basic:
            screen_ = tree = new CBasicSearch(context_, prompt_);
            break;
        case SearchMode::Photo:
            screen_ = carve = new CRawSearch(context_, prompt_);
            break;
        // Video and Signature both arrive here and share a screen, which receives the mode to tell
        // them apart; other values were refused above.
        default:
            screen_ = carve = new CSigDuplicate(context_, prompt_, mode);
            break;
    }
    screen_->setMainWindow(&mainWindow_);
    // Modality has to be set before the window is shown, since Qt ignores a change on a visible
    // one.
    screen_->setWindowModality(Qt::ApplicationModal);
    if (tree) connect(tree, &TreeSearchScreen::drivesListed, this, &ModeLauncher::screenReady);
    if (carve) connect(carve, &CarveScreen::drivesListed, this, &ModeLauncher::screenReady);
    connect(screen_, &QDialog::finished, this, &ModeLauncher::screenFinished);
    connect(screen_, &SearchScreenFrame::exitRequested, this, [this] {
        // Set before the handler runs, so that a finished signal sent while the program ends does
        // not bring the main window back.
        exiting_ = true;
        if (exit_) exit_();
    });
    // Comes after the connections, because a drivesListed sent before them would be lost and the
    // screen would never be shown.
    if (tree) tree->initialise();
    if (carve) carve->initialise();
}

void ModeLauncher::deviceArrived() {
    NoDeviceWindow* window = nullptr;
    if (TreeSearchScreen* tree = treeScreen()) window = tree->noDeviceWindow();
    if (auto* carve = qobject_cast<CarveScreen*>(screen_.data())) window = carve->noDeviceWindow();
    if (window) window->refresh();
}

void ModeLauncher::screenReady() {
    // Drives listed again while the screen is visible must not resize or move it.
    if (!screen_ || screen_->isVisible()) return;
    mainWindow_.setEnabled(false);
    mainWindow_.hide();
    if (loading_) {
        loading_->stop();
        loading_ = nullptr;
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A screen larger than the free desktop area is cut to it, then centred. With an area of
    // 1920x1040 at 0,0 and a screen of 1000x700, the centres are 959,519 and 499,349, so the
    // window goes to 460,170.
    screen_->resize(screen_->size().boundedTo(area.size()));
    screen_->move(area.center() - screen_->rect().center());
    screen_->show();
    screen_->raise();
    screen_->activateWindow();
    emit screenShown();
}

void ModeLauncher::screenFinished() {
    if (exiting_) return;
    // A screen that handed its log over may still end once more while it is
    // taken apart: only the screen on show now can close it.
    if (sender() != nullptr && sender() != screen_.data()) return;
    // Read before screen_ is cleared, because treeScreen() casts that pointer and would give null
    // afterwards.
    const SearchMode handOver = treeScreen() ? treeScreen()->handOverMode() : SearchMode::None;
    // This runs inside a signal of the screen itself, so deletion waits until control is back in
    // the event loop.
    if (screen_) screen_->deleteLater();
    // The deferred deletion would leave the pointer set for now, and open() would then refuse the
    // hand-over below as a second screen.
    screen_ = nullptr;
    openMode_ = SearchMode::None;
    context_.currentMode = SearchMode::None;
    mainWindow_.setEnabled(true);
    mainWindow_.show();
    emit screenClosed();
    // A log that belongs to the other screen: that screen opens and loads it.
    if (handOver != SearchMode::None && !context_.pendingLogPath.empty()) openForPendingLog(handOver);
    // A Basic Search that advised Deep Search: that screen opens on the same selection.
    else if (handOver == SearchMode::Deep && context_.pendingDeepSearch) runMode(SearchMode::Deep);
}

}  // namespace salvage::gui
