#pragma once
// The count dialog: while a counting worker walks what the save will walk,
// the totals found so far, three dots lighting in turn and Cancel. It closes
// with OK when the count ends; Cancel asks the walk to stop and closes at once.

#include <QLabel>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "gui/save/guarded_dialog.h"
#include "save/save_session.h"

namespace salvage::gui {

class SaveCountDialog : public GuardedDialog {
    Q_OBJECT
public:
    SaveCountDialog(save::SaveSession& session, std::function<void()> count, QWidget* parent = nullptr);
    // Waits for the counting worker (it ends soon after Cancel).
    ~SaveCountDialog() override;

    int exec() override;

public slots:
    void reject() override;

private:
    void poll();
    void lightNextDot();

    save::SaveSession& session_;
    std::function<void()> count_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    QLabel* files_ = nullptr;
    QLabel* folders_ = nullptr;
    QLabel* dots_[3] = {};
    int litDot_ = 0;
    QTimer pollTimer_;
    QTimer dotTimer_;
};

}  // namespace salvage::gui
