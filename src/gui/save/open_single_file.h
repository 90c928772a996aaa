#pragma once
// The opening window: shown while one recovered file is written into its
// temporary copy, with the bytes written and "Stop", which ends the file
// where it stands (the shortened copy is still opened).

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "gui/save/guarded_dialog.h"
#include "save/save_session.h"

namespace salvage::gui {

class COpenSingleFile : public GuardedDialog {
    Q_OBJECT
public:
    // `write` runs on the opening worker; the window closes when it returns.
    COpenSingleFile(save::SaveSession& session, const QString& displayName, const QString& sizeText,
                    std::function<void()> write, QWidget* parent = nullptr);
    ~COpenSingleFile() override;

    int exec() override;

public slots:
    void stop();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void poll();

    save::SaveSession& session_;
    std::function<void()> write_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    QLabel* bytes_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer pollTimer_;
};

}  // namespace salvage::gui
