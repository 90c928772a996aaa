#pragma once
// What every search screen shares: the drive-selection, scanning and
// results states, the workers in their slots, the progress controls and
// their timers, Stop with its question, the completion message, Back, the
// close box and Refresh Drive List with their questions and refusals, and
// the please-wait window. A screen adds its own pages and commands.
//
// Everything here runs on the UI thread. Workers run on their own threads,
// never touch a widget, and publish through atomic counters that the
// timers read; their end is posted back to the UI thread.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/messages.h"
#include "app/progress_rules.h"
#include "app/prompt.h"
#include "app/search_screen.h"
#include "app/thread_slot.h"
#include "common/search_mode.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QHBoxLayout;
class QVBoxLayout;

namespace salvage::gui {

class PleaseWaitWindow;

class SearchScreenFrame : public QDialog {
    Q_OBJECT
public:
    // Timer periods (ms).
    static constexpr int kProgressTimerMs = 500;       // 123
    static constexpr int kTreeRefreshTimerMs = 10000;  // 456

    SearchScreenFrame(app::AppContext& context, app::Prompt& prompt, SearchMode mode, QWidget* parent = nullptr);
    ~SearchScreenFrame() override;

    // The main window, shown again when the screen closes, disabled by the
    // please-wait window.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    app::ScreenState state() const { return machine_.state(); }
    std::uint64_t scanCount() const { return machine_.scanCount(); }
    bool scanRunning() const { return scanSlot_.running(); }
    bool stopping() const { return stopperSlot_.running(); }
    bool scanStopRequested() const { return scanStopRequested_; }
    bool completionShown() const { return completionShown_; }

    // While one file of the results is being opened, Stop ends that opening
    // and leaves the scan alone. The canceller asks the opening to end and
    // returns true when one was running.
    using OpeningCanceller = std::function<bool()>;
    void setOpeningCanceller(OpeningCanceller canceller) { openingCanceller_ = std::move(canceller); }

    // The commands of the frame.
    void requestStop();
    virtual void back();
    void refreshDriveList();

    // Progress bar rules bound to the bar. The bar reads the percent done
    // and, once it can be estimated, the time left, counted from the reset.
    void resetProgress(std::uint64_t first, std::uint64_t last, std::uint64_t step);
    void setProgress(std::uint64_t position, bool absolute, bool mayGoBack = false);
    const app::ProgressBarState& progressState() const { return bar_; }
    // The clock the time left is estimated by; tests set their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setProgressClock(Clock clock) { clock_ = std::move(clock); }

    void showPleaseWait();
    void hidePleaseWait();
    PleaseWaitWindow* pleaseWaitWindow() const { return pleaseWait_; }

    QProgressBar* progressBar() const { return progress_; }
    QLabel* sectorLabel() const { return sectorLabel_; }
    QLabel* rangeLabel() const { return rangeLabel_; }
    QLabel* statusLine() const { return status_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QPushButton* refreshButton() const { return refreshButton_; }
    QTimer& progressTimer() { return progressTimer_; }
    QTimer& treeRefreshTimer() { return treeRefreshTimer_; }

signals:
    // Back from drive selection: the screen has closed.
    void screenClosed();
    // The user chose to leave the program from the close box.
    void exitRequested();

protected:
    // The mode's part.
    virtual app::ScreenActivity activity() const = 0;
    // Asks the scan worker to end; it arranges what it found before it ends.
    virtual void stopScanWork() = 0;
    // Timer 123 and timer 456 (the latter while no stop is under way).
    virtual void progressTick() = 0;
    virtual void treeRefreshTick() = 0;
    // Results back to drive selection: tables, trees and lists emptied.
    virtual void clearResults() = 0;
    // Rebuilds the drive list (after the refusals).
    virtual void rebuildDriveList() = 0;
    // Writes the scanning log; false when it was not written.
    virtual bool saveScanLog();
    // The scan worker has ended (and its slot is free): finishSearch.
    virtual void scanEnded() = 0;
    // Where a stopped scan was, for the completion message; none when the
    // screen does not know.
    virtual std::optional<app::StopPoint> stopPoint() const { return std::nullopt; }
    // The completion message of the scan that ended.
    virtual std::string completionMessage(bool found) const;
    // Shows the page of a state.
    virtual void showState(app::ScreenState state) = 0;
    // Whether the screen has its "Search More Partitions" command; the
    // drive-selection hint names it only then.
    virtual bool offersPartitionSearch() const { return false; }
    // The status line once a scan has ended.
    virtual std::string resultsStatus() const { return app::msg::SelectAndSave; }

    // startWorker for the scan: the frame's counters and timers start, the
    // worker runs `work` and its end comes back as scanEnded().
    bool startScanWorker(std::function<void()> work);
    // Restores the screen after the scan and shows the completion message
    // once per scan.
    void finishSearch(bool found);

    // Layout: pages in the middle, progress rows, the status line, and a
    // button row the screen fills between Back/Refresh and Stop.
    QStackedWidget* pages() const { return pages_; }
    QHBoxLayout* commandRow() const { return commands_; }
    void setStatus(const std::string& text);
    // The progress rows, and with `withStop` the scan's Stop button.
    void setProgressVisible(bool visible, bool withStop = true);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

    app::AppContext& context_;
    app::Prompt& prompt_;
    SearchMode mode_;
    app::SearchScreenMachine machine_;
    app::ThreadSlot scanSlot_;
    app::ThreadSlot stopperSlot_;
    app::ThreadSlot treeRefreshSlot_;

    // Waits for every worker of the frame; subclasses call it first in
    // their destructor, while their state still exists.
    void stopAllWorkers();

    // Closes the screen: currentMode None, the main window shown, enabled and
    // centred again.
    void leaveScreen();

private:
    void exitProgram();
    void onProgressTimer();
    void onTreeRefreshTimer();
    void showProgress();

    QPointer<QWidget> mainWindow_;
    OpeningCanceller openingCanceller_;
    app::ProgressBarState bar_;
    std::uint64_t barFirst_ = 0;
    std::uint64_t barLast_ = 0;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point progressStart_{};
    bool scanStopRequested_ = false;
    bool completionShown_ = false;
    bool leaving_ = false;

    QStackedWidget* pages_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* sectorLabel_ = nullptr;
    QLabel* rangeLabel_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QHBoxLayout* commands_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTimer progressTimer_;
    QTimer treeRefreshTimer_;
    PleaseWaitWindow* pleaseWait_ = nullptr;
};

}  // namespace salvage::gui
