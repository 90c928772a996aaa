#include "gui/save/replace_dialog.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QVBoxLayout>

namespace salvage::gui {

using Choice = save::ConflictReply::Choice;

namespace {

QCommandLinkButton* link(const char* name, const char* text, const char* note, QWidget* parent) {
    auto* button = new QCommandLinkButton(text, note, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

Replace::Replace(const std::string& existingPath, const std::string& proposedPath, QWidget* parent)
    : GuardedDialog(parent) {
    setObjectName("replaceDialog");
    setWindowTitle("Rename, Replace or Skip File Confirmation");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("A file with the same name already exists in the destination folder.", this));
    layout->addWidget(new QLabel("File :", this));
    existing_ = new QLineEdit(QString::fromStdString(existingPath), this);
    existing_->setObjectName("existingEdit");
    existing_->setReadOnly(true);
    layout->addWidget(existing_);
    layout->addWidget(new QLabel("New File :", this));
    proposed_ = new QLineEdit(QString::fromStdString(proposedPath), this);
    proposed_->setObjectName("newEdit");
    layout->addWidget(proposed_);

    const struct {
        const char* name;
        const char* text;
        const char* note;
        Choice choice;
    } links[] = {
        {"renameLink", "Rename", "The new file will be renamed.", Choice::Rename},
        {"overwriteLink", "Overwrite", "Replace the existing file in the destination path with the new file.",
         Choice::Overwrite},
        {"skipLink", "Skip", "This file will not be saved.", Choice::Skip},
        {"cancelLink", "Cancel", "Stop the process of saving the recovered data.", Choice::Cancel},
    };
    for (const auto& entry : links) {
        auto* button = link(entry.name, entry.text, entry.note, this);
        noDefault(button);
        layout->addWidget(button);
        const Choice choice = entry.choice;
        connect(button, &QCommandLinkButton::clicked, this, [this, choice] { answer(choice); });
    }
    applyToAll_ = new QCheckBox("Apply the answer to all the files", this);
    applyToAll_->setObjectName("applyToAll");
    layout->addWidget(applyToAll_);
    resize(560, sizeHint().height());
}

void Replace::answer(Choice choice) {
    reply_.choice = choice;
    reply_.applyToAll = applyToAll_->isChecked();
    reply_.newPath = choice == Choice::Rename ? proposed_->text().toStdString() : std::string();
    done(QDialog::Accepted);
}

void Replace::reject() {
    // The close box: Skip, with the check box as it stands.
    reply_.choice = Choice::Skip;
    reply_.applyToAll = applyToAll_->isChecked();
    reply_.newPath.clear();
    QDialog::reject();
}

}  // namespace salvage::gui
