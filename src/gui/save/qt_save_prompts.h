#pragma once
// The save engine's questions answered with the dialogs. The engine asks
// from the saving worker; each question is carried to the user-interface
// thread, shown there modally, and the worker waits for the answer.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/prompt.h"
#include "gui/save/save_hooks.h"
#include "save/save_prompts.h"

namespace salvage::gui {

class QtSavePrompts : public QObject, public save::SavePrompts {
    Q_OBJECT
public:
    // Lives on the user-interface thread; `parent` is the window the dialogs
    // are shown over (the saving window once it is open).
    QtSavePrompts(app::Prompt& prompt, FolderChooser chooseFolder, QWidget* parent = nullptr);

    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    save::ConflictReply askNameConflict(const std::string& existingPath, const std::string& proposedPath) override;
    save::LongPathReply askLongPath(const std::string& path) override;
    // A failed read ends the file with what was written; the save goes on
    // without a question.
    save::ReadFailureReply askReadFailure(const std::string& path, std::uint64_t sector) override;
    void showMessage(const std::string& text) override;
    bool confirmSaved(const std::string& text) override;

private:
    // Runs `ask` on the user-interface thread and waits for it.
    template <typename Ask>
    void onUiThread(Ask&& ask);

    app::Prompt& prompt_;
    FolderChooser chooseFolder_;
    QPointer<QWidget> dialogParent_;
};

}  // namespace salvage::gui
