#pragma once
// The long-path dialog ("Destination Path too long"): a destination path the
// file system refuses as too long. Ignore the item, or browse another folder
// for it (and, ticked, for all further items with long paths).

#include <QCheckBox>

#include "gui/save/guarded_dialog.h"
#include "gui/save/save_hooks.h"
#include "save/save_prompts.h"

namespace salvage::gui {

class LongPathDialog : public GuardedDialog {
    Q_OBJECT
public:
    LongPathDialog(const std::string& path, FolderChooser chooseFolder, QWidget* parent = nullptr);

    // The answer; closing the dialog counts as Ignore.
    save::LongPathReply reply() const { return reply_; }

public slots:
    void reject() override;

private:
    void ignore();
    void browseAnotherPath();

    FolderChooser chooseFolder_;
    QCheckBox* forAll_ = nullptr;
    save::LongPathReply reply_;
};

}  // namespace salvage::gui
