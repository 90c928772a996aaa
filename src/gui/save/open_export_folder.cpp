#include "gui/save/open_export_folder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace salvage::gui {

Open_Export_Folder::Open_Export_Folder(const QString& text, QWidget* parent) : GuardedDialog(parent) {
    setObjectName("openExportFolder");
    setWindowTitle("Message");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Names in the text come from the disk: shown as they are, never as markup.
    auto* message = new QLabel(text, this);
    message->setObjectName("completionLabel");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    openBox_ = new QCheckBox("Open Containing Folder", this);
    openBox_->setObjectName("openFolderBox");
    openBox_->setChecked(true);
    layout->addWidget(openBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    noDefault(ok);
    noDefault(cancel);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace salvage::gui
