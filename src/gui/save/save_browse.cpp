#include "gui/save/save_browse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "gui/save/last_destination.h"

namespace salvage::gui {

namespace {

QLabel* wrappedLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

// A typed folder is taken relative to the working folder, as the system's
// folder calls would take it, and shown as the absolute path it stands for.
std::string absoluteFolder(const QString& text) {
    const std::string typed = text.trimmed().toStdString();
    if (typed.empty()) return {};
    std::error_code ec;
    const auto path = std::filesystem::absolute(typed, ec);
    return ec ? typed : path.lexically_normal().string();
}

}  // namespace

CSaveBrowse::CSaveBrowse(app::Prompt& prompt, FolderChooser chooseFolder, DestinationCheck check, QWidget* parent)
    : GuardedDialog(parent), prompt_(prompt), chooseFolder_(std::move(chooseFolder)), check_(std::move(check)) {
    setObjectName("saveBrowse");
    setWindowTitle("Save Data");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = wrappedLabel("Please read this information carefully before saving the recovered data.", this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(wrappedLabel(
        "1. Please always select a different drive to save the recovered data. Saving data in the same drive (from "
        "which you are trying to recover data) may cause overwriting and your data may be lost forever. ",
        this));
    layout->addWidget(wrappedLabel(
        "2. You should have sufficient free disk space in Destination Drive to save the recovered data. ", this));
    layout->addWidget(wrappedLabel("Please browse a location to save the recovered data.", this));

    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(this);
    edit_->setObjectName("destinationEdit");
    edit_->setText(rememberedDestination());
    auto* browseButton = new QPushButton("Browse", this);
    browseButton->setObjectName("browseButton");
    row->addWidget(edit_, 1);
    row->addWidget(browseButton);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    for (QPushButton* button : {browseButton, ok, cancel}) noDefault(button);

    connect(browseButton, &QPushButton::clicked, this, &CSaveBrowse::browse);
    connect(ok, &QPushButton::clicked, this, &CSaveBrowse::accept);
    connect(cancel, &QPushButton::clicked, this, &CSaveBrowse::reject);
    resize(520, sizeHint().height());
}

void CSaveBrowse::browse() {
    if (!chooseFolder_) return;
    const QString folder = chooseFolder_(this, kSelectDestinationTitle);
    if (folder.isEmpty()) return;
    makeFolder(folder);
    edit_->setText(folder);
}

void CSaveBrowse::accept() {
    destinationRoot_ = absoluteFolder(edit_->text());
    emit okPressed();
    if (check_) {
        if (const auto problem = check_(destinationRoot_)) {
            prompt_.tell(*problem);
            return;
        }
    }
    rememberDestination(destinationRoot_);
    QDialog::accept();
}

void CSaveBrowse::reject() {
    destinationRoot_.clear();
    QDialog::reject();
}

}  // namespace salvage::gui
