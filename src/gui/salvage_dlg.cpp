/*
 * Builds the main window from the program's profile and turns clicks into signals for the rest of
 * the program. Each visible mode gets a frame with a picture button, a caption and a description;
 * the button and the clickable labels all end in chooseMode, which stores the mode in context_ and
 * emits modeChosen. No search is started here. Closing the window goes through closeEvent, where
 * the user has to confirm before temporary copies are deleted and the window goes away.
 */
#include "salvage_dlg.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/messages.h"
#include "app/mode_layout.h"
#include "app/search_advice_texts.h"
#include "gui/widgets/closing_keys.h"
#include "gui/widgets/mode_pictures.h"
#include "gui/widgets/which_search_dialog.h"
#include "save/open_copy.h"

namespace salvage::gui {

namespace {

constexpr int kModePictureSide = 64;

// Only the default branch uses `label`: it is put in front of the fixed text, so a label "Raw"
// gives "Raw Search finds files of many types...".
QString modeDescription(SearchMode mode, const std::string& label) {
    switch (mode) {
        case SearchMode::Basic:
            return QStringLiteral(
                "Recovers deleted files and folders from a partition whose file system (FAT16, FAT32, exFAT or NTFS) "
                "is still present.");
        case SearchMode::Deep:
            return QStringLiteral(
                "Sweeps every sector of a drive for file-system structures and rebuilds folders of damaged, "
                "reformatted or lost partitions.");
        case SearchMode::Photo:
            return QStringLiteral("Finds pictures by their signatures, regardless of the file system.");
        case SearchMode::Video:
            return QStringLiteral("Finds video files by their signatures, regardless of the file system.");
        default:
            return QString::fromStdString(label) +
                   QStringLiteral(
                       " Search finds files of many types by their signatures in the raw sectors, "
                       "regardless of the file system.");
    }
}

}  // namespace

CSalvageDlg::CSalvageDlg(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : QWidget(parent), context_(context), prompt_(prompt) {
    setWindowTitle(QString::fromStdString(context_.profile.productTitle));
    setObjectName("CSalvageDlg");
    setAutoFillBackground(true);
    // The palette is copied and only its Window colour replaced, so the remaining colours stay as
    // the style set them.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(242, 242, 242));
    setPalette(pal);

    // Created without a parent: the scroll area takes ownership further down. Widgets added to
    // `column` become children of this one through its layout.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);

    auto* title = new QLabel(QString::fromStdString(context_.profile.productTitle));
    title->setObjectName("productTitle");
    QFont titleFont = title->font();
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* intro = new QLabel(QStringLiteral("Choose a search mode to recover your data."));
    column->addWidget(intro);

    auto* modesRow = new QHBoxLayout;
    for (const app::ModeEntry& entry : app::visibleModes(context_.profile)) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::StyledPanel);
        // The object names carry the mode's enum value, so value 2 gives mode2, modeButton2 and
        // modeCaption2. Renumbering the enum changes the names that lookups and style sheets see.
        frame->setObjectName(QString("mode%1").arg(static_cast<int>(entry.mode)));
        auto* box = new QVBoxLayout(frame);

        // The button shows the mode's picture; the caption under it names
        // the mode, and the button's own word is its accessible name.
        auto* button = new QPushButton;
        button->setObjectName(QString("modeButton%1").arg(static_cast<int>(entry.mode)));
        button->setIcon(modePicture(entry.mode));
        button->setIconSize(QSize(kModePictureSide, kModePictureSide));
        button->setAccessibleName(QString::fromStdString(entry.button));
        button->setToolTip(QString::fromStdString(entry.caption));
        button->setMinimumHeight(kModePictureSide + 16);
        button->setAutoDefault(false);
        // The mode is captured by value because `entry` is gone once the loop ends, long before a
        // click.
        connect(button, &QPushButton::clicked, this, [this, mode = entry.mode] { chooseMode(mode); });
        box->addWidget(button);

        auto* caption = new QLabel(QString::fromStdString(entry.caption));
        caption->setObjectName(QString("modeCaption%1").arg(static_cast<int>(entry.mode)));
        caption->setAlignment(Qt::AlignHCenter);
        QFont bold = caption->font();
        bold.setBold(true);
        bold.setPointSize(12);
        caption->setFont(bold);
        caption->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal. The property tells eventFilter which mode the label
        // stands for and the filter brings it the mouse events, so both are needed.
        caption->setProperty("mode", static_cast<int>(entry.mode));
        caption->installEventFilter(this);
        box->addWidget(caption);

        auto* description = new QLabel(modeDescription(entry.mode, context_.profile.signatureModeLabel));
        description->setWordWrap(true);
        description->setMinimumWidth(160);
        // The descriptions of Deep Search and the signature mode act as their button.
        if (entry.mode == SearchMode::Deep || entry.mode == SearchMode::Signature) {
            description->setProperty("mode", static_cast<int>(entry.mode));
            description->installEventFilter(this);
        }
        box->addWidget(description);
        box->addStretch(1);

        // The layout's parent owns the button; this list only lets modeButton find it again.
        modeButtons_.emplace_back(entry.mode, button);
        modesRow->addWidget(frame);
    }
    // Until now the row had no parent widget; adding it to `column` makes the frames children of
    // `content`.
    column->addLayout(modesRow);

    const std::string explanation = app::signatureModesExplanation(context_.profile);
    // With no explanation for this profile the label is left out, so no empty gap appears in the
    // column.
    if (!explanation.empty()) {
        auto* text = new QLabel(QString::fromStdString(explanation));
        text->setObjectName("modesExplanation");
        text->setWordWrap(true);
        column->addWidget(text);
    }

    auto* bottom = new QHBoxLayout;
    loadLog_ = new QPushButton(QStringLiteral("Load Log"));
    loadLog_->setObjectName("loadLog");
    loadLog_->setAutoDefault(false);
    connect(loadLog_, &QPushButton::clicked, this, &CSalvageDlg::loadLogRequested);
    bottom->addWidget(loadLog_);
    createImage_ = new QPushButton(QStringLiteral("Create Disk Image"));
    createImage_->setObjectName("createImage");
    createImage_->setAutoDefault(false);
    createImage_->setToolTip(
        QStringLiteral("Copy a failing disk into an image file first, then recover from the image"));
    connect(createImage_, &QPushButton::clicked, this, &CSalvageDlg::createImageRequested);
    bottom->addWidget(createImage_);
    bottom->addStretch(1);
    whichSearch_ = new QPushButton(QString::fromLatin1(app::kWhichSearchTitle));
    whichSearch_->setObjectName("whichSearchHelp");
    whichSearch_->setAutoDefault(false);
    // The dialog exists for this click only: exec returns once the user closes it, and the
    // temporary is then destroyed.
    connect(whichSearch_, &QPushButton::clicked, this, [this] { WhichSearchDialog(this).exec(); });
    bottom->addWidget(whichSearch_);
    about_ = new QPushButton(QStringLiteral("About us"));
    about_->setObjectName("aboutUs");
    about_->setAutoDefault(false);
    connect(about_, &QPushButton::clicked, this, &CSalvageDlg::showAbout);
    bottom->addWidget(about_);
    column->addLayout(bottom);
    attachedImage_ = new QLabel;
    attachedImage_->setObjectName("attachedImage");
    attachedImage_->setWordWrap(true);
    // The label keeps its place in the layout but takes no room until showAttachedImage fills and
    // shows it.
    attachedImage_->hide();
    column->addWidget(attachedImage_);
    column->addStretch(1);

    // Small displays: the content scrolls instead of leaving the screen.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content stretches with the window and scroll bars appear only when it no longer fits;
    // otherwise it would keep its own size inside a larger window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Large enough for every mode of the profile where the screen allows;
    // a smaller screen scrolls.
    QSize size = content->sizeHint().expandedTo(QSize(760, 420));
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size());
    resize(size);
}

// Reveals the label the constructor left hidden. Another call replaces the text, so only the
// latest image is named.
void CSalvageDlg::showAttachedImage(const std::string& imagePath, int disk) {
    attachedImage_->setText(
        QStringLiteral("The image %1 is attached as disk %2: choose a search mode to recover from it.")
            .arg(QString::fromStdString(imagePath))
            .arg(disk));
    attachedImage_->show();
}

void CSalvageDlg::showAbout() {
    app::PromptRequest about{app::aboutText(context_.profile.productTitle), "About us"};
    // The text goes through the same Prompt as the exit question, and the answer is ignored
    // because nothing depends on it.
    prompt_.ask(about);
}

// Returns null for a mode the profile does not show, since only visible modes were given a button.
QPushButton* CSalvageDlg::modeButton(SearchMode mode) const {
    for (const auto& [m, button] : modeButtons_)
        if (m == mode) return button;
    return nullptr;
}

void CSalvageDlg::chooseMode(SearchMode mode) {
    // The mode is stored before the signal goes out, so a directly connected slot already finds it
    // in the context.
    context_.currentMode = mode;
    emit modeChosen(mode);
}

bool CSalvageDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant mode = watched->property("mode");
        // The test is whether the property exists, not what it holds, so a mode with value 0 works
        // too. Returning true ends the event here; objects without the property get the normal
        // handling.
        if (mode.isValid()) {
            chooseMode(static_cast<SearchMode>(mode.toInt()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSalvageDlg::closeEvent(QCloseEvent* event) {
    // A hidden window is brought back first, so the question does not appear without it; on a
    // visible window this changes nothing.
    show();
    // On a refusal the event is ignored, which keeps the window open, and neither the flag nor the
    // temporary copies are touched.
    if (!prompt_.askYesNo(app::askExitText(context_.profile.productTitle))) {
        event->ignore();
        return;
    }
    exitConfirmed_ = true;
    // The copies are deleted only after the user has confirmed, since they may still be wanted
    // while the program runs. An empty folder name means there is nothing to delete.
    if (!temporaryFolder_.empty()) save::deleteTemporaryCopies(temporaryFolder_);
    event->accept();
}

void CSalvageDlg::keyPressEvent(QKeyEvent* event) {
    // Escape, Enter and Ctrl+Break never close the main window.
    if (isClosingKey(event)) {
        // Accepting the event without calling the base class ends its handling here, so it is not
        // passed on to a parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace salvage::gui
