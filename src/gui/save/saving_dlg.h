#pragma once
// The "Saving Data" window. It first runs the count dialog, then the saving
// worker, and shows the worker's progress by polling the save session on a
// timer: the current file with its bar, the files and folders counters with
// their bars and the path being written. Skip ends the current file, Stop
// (after a question) the save; at the end the completion dialog follows.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "app/prompt.h"
#include "gui/save/guarded_dialog.h"
#include "gui/save/qt_save_prompts.h"
#include "gui/save/save_hooks.h"
#include "save/save_session.h"

namespace salvage::gui {

class CSavingDlg : public GuardedDialog {
    Q_OBJECT
public:
    struct Work {
        std::function<void()> count;  // the count phase (counting worker)
        std::function<void()> save;   // the saving worker
    };

    CSavingDlg(save::SaveSession& session, QtSavePrompts& prompts, app::Prompt& prompt, SaveHooks hooks, Work work,
               QWidget* parent = nullptr);
    ~CSavingDlg() override;

    // Accepted when the save ran (to its end or until stopped); Rejected
    // when the count was cancelled and nothing was written.
    int exec() override;

    bool countCancelled() const { return countCancelled_; }

signals:
    // The saving worker has ended; the completion dialog comes next.
    void savingFinished();

public slots:
    void reject() override;
    void stop();
    void skip();
    void openContainingFolder();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startCount();
    void startSaving();
    void poll();
    void finish();
    void openPath(const std::string& path);

    save::SaveSession& session_;
    QtSavePrompts& prompts_;
    app::Prompt& prompt_;
    SaveHooks hooks_;
    Work work_;
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
    bool saving_ = false;
    bool countCancelled_ = false;
    std::string shownPath_;
    std::string shownRoot_;
    QTimer pollTimer_;

    QLabel* totals_ = nullptr;
    QLabel* currentName_ = nullptr;
    QLabel* currentBytes_ = nullptr;
    QProgressBar* currentBar_ = nullptr;
    QLabel* filesCounter_ = nullptr;
    QProgressBar* filesBar_ = nullptr;
    QLabel* foldersCounter_ = nullptr;
    QProgressBar* foldersBar_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* invalidCaption_ = nullptr;
    QLabel* invalidCount_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* stop_ = nullptr;
};

}  // namespace salvage::gui
