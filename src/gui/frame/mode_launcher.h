#pragma once
// Runs the search screen of a mode command: one screen at a time, the
// loading window until the screen has listed its drives, the main window
// hidden and disabled while the screen is open and shown, enabled and
// centred again when the screen closes. The screen is a modal window on the
// UI thread; only its workers run on threads of their own.

#include <QObject>
#include <QPointer>
#include <functional>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/frame/search_screen_frame.h"

namespace salvage::gui {

class CBasicSearch;
class CDeepSearch;
class CRawSearch;
class CSigDuplicate;
class LoadingWindow;
class TreeSearchScreen;

class ModeLauncher : public QObject {
    Q_OBJECT
public:
    ModeLauncher(app::AppContext& context, app::Prompt& prompt, QWidget& mainWindow, QObject* parent = nullptr);
    ~ModeLauncher() override;

    // A mode command (currentMode already set by the main window).
    void runMode(SearchMode mode);
    // Opens the screen of `mode` for the scanning log in pendingLogPath,
    // which the screen then loads.
    void openForPendingLog(SearchMode mode);

    // The open screen (also while its drives are being listed).
    bool screenOpen() const { return !screen_.isNull(); }
    SearchScreenFrame* screen() const { return screen_.data(); }
    CBasicSearch* basicScreen() const;
    CDeepSearch* deepScreen() const;
    CRawSearch* photoScreen() const;
    CSigDuplicate* signatureScreen() const;
    LoadingWindow* loadingWindow() const;

    // What leaving the program from a screen does; the default deletes the
    // temporary copies and ends the event loop with code 0.
    void setExitHandler(std::function<void()> handler) { exit_ = std::move(handler); }

public slots:
    // A device arrived: the no-drive window of the open screen looks again.
    void deviceArrived();

signals:
    // The screen has listed its drives and is on show.
    void screenShown();
    void screenClosed();

private:
    void open(SearchMode mode, bool keepPendingLog);
    void screenReady();
    void screenFinished();
    TreeSearchScreen* treeScreen() const;

    app::AppContext& context_;
    app::Prompt& prompt_;
    QWidget& mainWindow_;
    QPointer<SearchScreenFrame> screen_;
    QPointer<LoadingWindow> loading_;
    SearchMode openMode_ = SearchMode::None;
    bool exiting_ = false;
    std::function<void()> exit_;
};

// "<Mode> Search is not available yet ..." for the modes without a screen.
std::string modeNotAvailableText(SearchMode mode, const app::ProductProfile& profile);

}  // namespace salvage::gui
