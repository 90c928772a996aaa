#pragma once
// A save from a search screen, from the Save Data dialog to the completion
// dialog. The screen calls it from "Save Data", the tree's "Save" and the
// file list's "Save" / "Save All"; it returns when the save is over.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/prompt.h"
#include "gui/save/save_hooks.h"
#include "common/file_row.h"
#include "save/save_session.h"
#include "search/basic/basic_search.h"

namespace salvage::gui {

class SaveFlow : public QObject {
    Q_OBJECT
public:
    SaveFlow(app::AppContext& context, app::Prompt& prompt, QWidget* screen);

    // The whole save of the checked tree. Refused with its message when the
    // root item is not checked.
    void saveTree(search::BasicSearchState& state);
    // A save of the file-list rows at `selected`, at the top level of the
    // destination.
    void saveRows(search::BasicSearchState& state, const std::vector<results::FileRow>& rows,
                  const std::vector<std::size_t>& selected);

    // Tests put their own folder browser and shell opener in place.
    void setHooks(SaveHooks hooks) { hooks_ = std::move(hooks); }
    const SaveHooks& hooks() const { return hooks_; }

    // The session of the last save (its counters stay after it ended).
    const save::SaveSession& lastSession() const { return session_; }

signals:
    // true while a save runs: the screen disables its tree, list and buttons.
    void busyChanged(bool busy);
    // The screen's status line.
    void statusTextChanged(const QString& text);

private:
    template <typename Count, typename Save>
    void run(search::BasicSearchState& state, save::SaveSource source, Count count, Save save);
    // The Save Data dialog; the chosen folder, nullopt when cancelled.
    std::optional<std::string> chooseDestination(const search::BasicSearchState& state);

    app::AppContext& context_;
    app::Prompt& prompt_;
    QPointer<QWidget> screen_;
    SaveHooks hooks_;
    save::SaveSession session_;
    bool running_ = false;
};

}  // namespace salvage::gui
