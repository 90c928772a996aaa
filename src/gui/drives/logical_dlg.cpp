/*
 * Builds the modal question and turns the clicked button into the result of exec(). The
 * constructor lays out a title made by titleLine(), the fixed explanation and three buttons, each
 * ending the dialog through done() with its own code. keyPressEvent() drops the keys that would
 * otherwise close it.
 */
#include "gui/drives/logical_dlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/widgets/closing_keys.h"

namespace salvage::gui {

// The text quotes the captions of two buttons created in the constructor; change them together.
const char* const CLogicalDlg::kExplanation =
    "When a disk partition is scanned for data recovery on the basis of logical drive, few additional drive "
    "parameters are also required to scan. This may take some additional time to complete the scanning. Scanning "
    "the Logical Drive of a disk or Partition is best when you need to recover data from dynamic Partition volumes "
    "(such as spanned, striped, mirrored, and RAID volumes etc.). However, Dynamic Drives are Rarely used in General "
    "purpose Computers.\n\nIf your disk is not partitioned for Dynamic Drives, you can save scanning time by "
    "selecting the Same Drive as Physical Partition under Physical Drives list.\n\nTo continue scanning the selected "
    "Logical Drive click 'Perform Logical Scan' or to scan the Physical Partition area of the selected logical "
    "Drive, click on 'Perform Physical Scan'.";

// The name stays a view into volumePath until the return statement copies it into the new string.
// A path with neither the device prefix nor a slash is shown whole.
std::string CLogicalDlg::titleLine(std::string_view volumePath) {
    std::string_view name = volumePath;
    // rfind with position 0 can match only at the start, so this is a prefix test; the escaped
    // literal is four characters long.
    if (name.rfind("\\\\.\\", 0) == 0) {
        // A drive-letter path: its last two characters, "E:".
        name = name.size() >= 2 ? name.substr(name.size() - 2) : name;
    } else if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
        // For "/dev/mapper/vg0" the last slash is at index 11, so the name starts at 12: "vg0".
        name = name.substr(slash + 1);
    }
    return "You have selected a Logical Partition ( " + std::string(name) + " ) to recover data.";
}

CLogicalDlg::CLogicalDlg(std::string_view volumePath, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Message");
    setModal(true);

    auto* title = new QLabel(QString::fromStdString(titleLine(volumePath)), this);
    title->setObjectName("logicalTitle");
    // Plain text keeps a path that happens to contain markup characters from being rendered as
    // rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* explanation = new QLabel(kExplanation, this);
    explanation->setObjectName("logicalExplanation");
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);

    logical_ = new QPushButton("Perform Logical Scan", this);
    physical_ = new QPushButton("Perform Physical Scan", this);
    cancel_ = new QPushButton("Cancel", this);
    // Enter answers nothing either: no default button.
    for (QPushButton* b : {logical_, physical_, cancel_}) {
        // Push buttons inside a dialog are auto-default from the start, and Qt would let Enter
        // press one of them, so the flag is turned off on each.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Compare the result of exec() with this class's constants: kLogicalScan equals
    // QDialog::Accepted, but kPhysicalScan is 2, so a test for Accepted would miss it.
    connect(logical_, &QPushButton::clicked, this, [this] { done(kLogicalScan); });
    connect(physical_, &QPushButton::clicked, this, [this] { done(kPhysicalScan); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(logical_);
    buttons->addWidget(physical_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

void CLogicalDlg::keyPressEvent(QKeyEvent* event) {
    // Escape, Enter and Control+Break would end the dialog; only the buttons may.
    if (isClosingKey(event)) {
        // Accepting the event also stops it from travelling on to the parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace salvage::gui
