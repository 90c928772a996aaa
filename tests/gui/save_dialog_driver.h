#pragma once
// Answers the modal dialogs of a save or an opening from the test: a timer
// looks at the active modal window and runs the next scripted step when that
// window is the one the step waits for. Clicks are queued, so that a dialog
// opened by a click runs in its own event loop, not inside the timer's.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

namespace salvage::gui::test {

class DialogDriver {
public:
    struct Step {
        std::string dialog;                        // objectName of the modal window
        std::function<void(QWidget*)> act;         // what to do there
        std::function<bool(QWidget*)> ready = {};  // optional: wait until true
    };

    DialogDriver() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
        sinceLastStep_.start();
    }

    // Steps run in order, each once.
    void then(std::string dialog, std::function<void(QWidget*)> act, std::function<bool(QWidget*)> ready = {}) {
        steps_.push_back(Step{std::move(dialog), std::move(act), std::move(ready)});
    }

    bool finished() const { return steps_.empty(); }
    std::size_t pending() const { return steps_.size(); }
    // Modal windows that no step waited for, by objectName; each was closed
    // as its close box would close it.
    const std::vector<std::string>& unexpected() const { return unexpected_; }

    // Queued click on a button found by objectName.
    static void click(QWidget* dialog, const char* button) {
        auto* target = dialog->findChild<QAbstractButton*>(button);
        ASSERT_NE(target, nullptr) << button;
        QMetaObject::invokeMethod(target, &QAbstractButton::click, Qt::QueuedConnection);
    }
    static void tick(QWidget* dialog, const char* box, bool on = true) {
        auto* target = dialog->findChild<QCheckBox*>(box);
        ASSERT_NE(target, nullptr) << box;
        target->setChecked(on);
    }
    static void type(QWidget* dialog, const char* edit, const QString& text) {
        auto* target = dialog->findChild<QLineEdit*>(edit);
        ASSERT_NE(target, nullptr) << edit;
        target->setText(text);
    }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        const std::string name = modal->objectName().toStdString();
        const bool waiting = name == "savingDlg" || name == "saveCount" || name == "openSingleFile";
        if (steps_.empty() || name != steps_.front().dialog) {
            if (!waiting) {
                // A question no step expected: note it and close it.
                if (closed_ != modal) {
                    unexpected_.push_back(name);
                    closed_ = modal;
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                }
                return;
            }
            // The saving window while its worker runs, the count dialog:
            // give up only when nothing happens for long.
            if (sinceLastStep_.elapsed() > kGiveUpMs) giveUp(name);
            return;
        }
        Step& step = steps_.front();
        if (step.ready && !step.ready(modal)) {
            if (sinceLastStep_.elapsed() > kGiveUpMs) giveUp(name);
            return;
        }
        auto act = std::move(step.act);
        steps_.pop_front();
        sinceLastStep_.restart();
        act(modal);
    }

    [[noreturn]] void giveUp(const std::string& showing) {
        std::fprintf(stderr, "dialog driver: waited %d ms for \"%s\" while \"%s\" was shown\n", kGiveUpMs,
                     steps_.empty() ? "(nothing)" : steps_.front().dialog.c_str(), showing.c_str());
        std::abort();
    }

    static constexpr int kGiveUpMs = 30000;
    QTimer timer_;
    QElapsedTimer sinceLastStep_;
    std::deque<Step> steps_;
    std::vector<std::string> unexpected_;
    QPointer<QWidget> closed_;
};

}  // namespace salvage::gui::test
