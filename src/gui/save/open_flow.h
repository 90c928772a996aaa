#pragma once
// Opening one recovered file from the file list (double click or "Open"):
// the file is written in quiet mode into a temporary copy while the opening
// window shows its progress, then handed to the shell. A file opened before
// in this run reuses its copy.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/app_context.h"
#include "app/prompt.h"
#include "common/file_row.h"
#include "gui/save/save_hooks.h"
#include "search/basic/basic_search.h"

namespace salvage::gui {

class OpenFlow : public QObject {
    Q_OBJECT
public:
    OpenFlow(app::AppContext& context, app::Prompt& prompt, QWidget* screen);

    // A double click or "Open" on `row`. A folder row asks the screen to
    // select its folder; a file row is written and opened. Returns as soon
    // as the file has been handed to the shell, without waiting for the
    // viewer (or when nothing was to be done). Ignored while an opening runs.
    void openRow(search::BasicSearchState& state, const results::FileRow& row);

    // Tests put their own shell opener in place.
    void setShellOpener(ShellOpener opener) { openInShell_ = std::move(opener); }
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
    bool running_ = false;
    std::string lastOpened_;
};

}  // namespace salvage::gui
