#pragma once
// The Save Data dialog: where the recovered data goes. OK tests that the
// folder can be made and written to before the dialog closes.

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>

#include "app/prompt.h"
#include "gui/save/guarded_dialog.h"
#include "gui/save/save_hooks.h"

namespace salvage::gui {

class CSaveBrowse : public GuardedDialog {
    Q_OBJECT
public:
    // The message that refuses a destination folder, nullopt when it can be
    // used (and has been created).
    using DestinationCheck = std::function<std::optional<std::string>(const std::string& folder)>;

    CSaveBrowse(app::Prompt& prompt, FolderChooser chooseFolder, DestinationCheck check, QWidget* parent = nullptr);

    // The folder chosen with OK; empty after Cancel or the close box.
    const std::string& destinationRoot() const { return destinationRoot_; }

signals:
    // OK was pressed: the search screen shows the saving status line.
    void okPressed();

public slots:
    void browse();
    void accept() override;
    void reject() override;

private:
    app::Prompt& prompt_;
    FolderChooser chooseFolder_;
    DestinationCheck check_;
    QLineEdit* edit_ = nullptr;
    std::string destinationRoot_;
};

}  // namespace salvage::gui
