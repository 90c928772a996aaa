#pragma once
// The name-conflict dialog: a file of the same name already exists in the
// destination. Rename (with an editable proposal), Overwrite, Skip or Cancel,
// optionally for every further conflict of the save.

#include <QCheckBox>
#include <QLineEdit>

#include "gui/save/guarded_dialog.h"
#include "save/save_prompts.h"

namespace salvage::gui {

class Replace : public GuardedDialog {
    Q_OBJECT
public:
    Replace(const std::string& existingPath, const std::string& proposedPath, QWidget* parent = nullptr);

    // The answer; closing the dialog counts as Skip.
    save::ConflictReply reply() const { return reply_; }

public slots:
    void reject() override;

private:
    void answer(save::ConflictReply::Choice choice);

    QLineEdit* existing_ = nullptr;
    QLineEdit* proposed_ = nullptr;
    QCheckBox* applyToAll_ = nullptr;
    save::ConflictReply reply_;
};

}  // namespace salvage::gui
