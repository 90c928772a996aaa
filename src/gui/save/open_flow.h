#pragma once
// Opening one recovered file from the file list (double click or "Open"):
// the file is written in quiet mode into a temporary copy while the opening
// window shows its progress, then handed to the shell. A file opened before
// in this run reuses its copy.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/app_context.h"
#include "app/prompt.h"
#include "common/file_row.h"
#include "gui/save/save_hooks.h"
#include "save/save_session.h"
#include "search/basic/basic_search.h"

namespace salvage::gui {

class COpenSingleFile;

class OpenFlow : public QObject {
    Q_OBJECT
public:
    OpenFlow(app::AppContext& context, app::Prompt& prompt, QWidget* screen);

    // A double click or "Open" on `row`. A folder row asks the screen to
    // select its folder; a file row is written and opened. Returns as soon
    // as the file has been handed to the shell, without waiting for the
    // viewer (or when nothing was to be done). Ignored while an opening runs.
    void openRow(search::BasicSearchState& state, const results::FileRow& row);

    // The screen's Stop while an opening runs: the opening ends as with the
    // Stop of its own window. True when an opening was running.
    bool cancelOpening();
    bool opening() const { return running_; }

    // Tests put their own shell opener in place.
    void setShellOpener(ShellOpener opener) { openInShell_ = std::move(opener); }
    // Tests hold an opening here: called on the opening's worker just before
    // the copy is written, with the session that carries its cancel flags.
    void setWriteStartHook(std::function<void(save::SaveSession&)> hook) { writeStarted_ = std::move(hook); }
    // The copy handed to the shell by the last opening ("" when none).
    const std::string& lastOpened() const { return lastOpened_; }

signals:
    void busyChanged(bool busy);
    void statusTextChanged(const QString& text);
    // A folder row was opened: the results tree selects this item.
    void folderRequested(quint64 item);

private:
    save::OpenCopies* copies();
    // Opens the copy; when no program takes it, says so and offers its folder.
    void handToShell(const std::string& copy, const std::string& shownName);

    app::AppContext& context_;
    app::Prompt& prompt_;
    QPointer<QWidget> screen_;
    ShellOpener openInShell_;
    std::function<void(save::SaveSession&)> writeStarted_;
    QPointer<COpenSingleFile> window_;  // while an opening runs
    bool running_ = false;
    std::string lastOpened_;
};

}  // namespace salvage::gui
