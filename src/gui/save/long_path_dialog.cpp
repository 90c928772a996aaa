#include "gui/save/long_path_dialog.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace salvage::gui {

using Choice = save::LongPathReply::Choice;

LongPathDialog::LongPathDialog(const std::string& path, FolderChooser chooseFolder, QWidget* parent)
    : GuardedDialog(parent), chooseFolder_(std::move(chooseFolder)) {
    setObjectName("destPathTooLong");
    setWindowTitle("Destination Path too long");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "Destination Path is too long.\nWindows cannot support saving file and folder on that long path.", this));
    auto* field = new QLineEdit(QString::fromStdString(path), this);
    field->setObjectName("pathEdit");
    field->setReadOnly(true);
    layout->addWidget(field);

    auto* ignoreLink = new QCommandLinkButton("Ignore", "Files and Folders on long Path will be ignored.", this);
    ignoreLink->setObjectName("ignoreLink");
    auto* miscLink = new QCommandLinkButton(
        "Move to KVR_Miscellaneous Folder",
        QString::fromUtf8(
            "Files and Folders having long destination path will be saved in \u201cKVR_Miscellaneous\u201d "
            "folder instead."),
        this);
    miscLink->setObjectName("miscellaneousLink");
    // Part of the dialog, but not offered.
    miscLink->setVisible(false);
    miscLink->setEnabled(false);
    auto* browseLink = new QCommandLinkButton(
        "Browse another Path",
        "You can browse another location to save Files and Folders having long destination path. Rest of the "
        "recovered data will be saved to the same path as selected by you earlier.",
        this);
    browseLink->setObjectName("browseLink");
    for (QCommandLinkButton* button : {ignoreLink, miscLink, browseLink}) {
        noDefault(button);
        layout->addWidget(button);
    }
    forAll_ = new QCheckBox("Do this for all next conflicts.", this);
    forAll_->setObjectName("forAll");
    layout->addWidget(forAll_);

    connect(ignoreLink, &QCommandLinkButton::clicked, this, &LongPathDialog::ignore);
    connect(browseLink, &QCommandLinkButton::clicked, this, &LongPathDialog::browseAnotherPath);
    resize(560, sizeHint().height());
}

void LongPathDialog::ignore() {
    reply_ = save::LongPathReply{Choice::Ignore, forAll_->isChecked(), {}};
    done(QDialog::Accepted);
}

void LongPathDialog::browseAnotherPath() {
    if (!chooseFolder_) return;
    const QString folder = chooseFolder_(this, kSelectDestinationTitle);
    // A cancelled browser keeps the dialog open.
    if (folder.isEmpty()) return;
    makeFolder(folder);
    std::string chosen = folder.toStdString();
    if (chosen.back() != '/') chosen += '/';
    reply_ = save::LongPathReply{Choice::Browse, forAll_->isChecked(), chosen};
    done(QDialog::Accepted);
}

void LongPathDialog::reject() {
    reply_ = save::LongPathReply{Choice::Ignore, forAll_->isChecked(), {}};
    QDialog::reject();
}

}  // namespace salvage::gui
