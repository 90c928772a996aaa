#include "gui/photo/raw_search_screen.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "app/carve_screen_texts.h"
#include "app/mode_layout.h"
#include "gui/photo/thumbnail_loader.h"

namespace salvage::gui {

namespace sig = search::signature;

namespace {

// A file whose end its format did not give is drawn in this colour.
const QColor kCutColour(0xB0, 0x50, 0x00);

QImage stockPicture() {
    QImage out(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    out.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter painter(&out);
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawRect(0, 0, kThumbnailWidth - 1, kThumbnailHeight - 1);
    const QPixmap icon = qApp->style()->standardIcon(QStyle::SP_FileIcon).pixmap(48, 48);
    painter.drawPixmap((kThumbnailWidth - icon.width()) / 2, (kThumbnailHeight - icon.height()) / 2, icon);
    return out;
}

}  // namespace

CRawSearch::CRawSearch(app::AppContext& context, app::Prompt& prompt, QWidget* parent)
    : CarveScreen(context, prompt, SearchMode::Photo, sig::CarveFamily::Photo, parent) {
    setObjectName("CRawSearch");
    setWindowTitle(QStringLiteral("Photo Search"));
    placeholder_ = stockPicture();
    QImage blank(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    blank.fill(Qt::white);
    decoding_ = QPixmap::fromImage(blank);

    view_ = new QListWidget;
    view_->setObjectName("thumbnails");
    view_->setViewMode(QListView::IconMode);
    view_->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    view_->setGridSize(QSize(kThumbnailWidth + 30, kThumbnailHeight + 48));
    view_->setResizeMode(QListView::Adjust);
    view_->setMovement(QListView::Static);
    view_->setDragEnabled(false);
    view_->setUniformItemSizes(true);
    view_->setWordWrap(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsLayout()->addWidget(view_, 1);
    connect(view_, &QListWidget::itemDoubleClicked, this, &CRawSearch::openItem);

    loader_ = new ThumbnailLoader(this);
    connect(loader_, &ThumbnailLoader::decoded, this, &CRawSearch::showThumbnail, Qt::QueuedConnection);
}

CRawSearch::~CRawSearch() {
    stopAllWorkers();
    // Its thread may be inside a decoder: it ends while the screen is whole.
    delete loader_;
}

sig::DefinitionList CRawSearch::passList(sig::CarvePassKind pass) {
    return pass == sig::CarvePassKind::General ? context_.definitions.photoGeneral : context_.definitions.photoThorough;
}

std::size_t CRawSearch::itemsShown() const { return static_cast<std::size_t>(view_->count()); }

void CRawSearch::addToView(const ReportedFile& reported) {
    const sig::CarvedFile& file = reported.file;
    const QString name = QString::fromStdString(file.name);
    auto* item =
        new QListWidgetItem(QIcon(decoding_), name + "\n" + QString::fromStdString(app::carvedFileShortText(file)));
    item->setData(kPathRole, QString::fromStdString(file.path));
    item->setData(kPictureRole, Decoding);
    item->setToolTip(name + "\n" + QString::fromStdString(app::carvedFileLongText(file)));
    if (!app::carvedWhole(file.end)) item->setForeground(kCutColour);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int position = view_->count();
    view_->addItem(item);
    if (app::scrollThumbnailIntoView(static_cast<std::size_t>(position))) view_->scrollToItem(item);
    const quint64 ticket = ++nextTicket_;
    waiting_.insert(ticket, item);
    loader_->request(ticket, QString::fromStdString(file.path));
}

void CRawSearch::showThumbnail(quint64 ticket, const QImage& image) {
    QListWidgetItem* item = waiting_.take(ticket);
    if (!item) return;  // cleared meanwhile
    const bool picture = !image.isNull();
    item->setIcon(QIcon(QPixmap::fromImage(picture ? image : placeholder_)));
    item->setData(kPictureRole, picture ? Picture : Placeholder);
}

void CRawSearch::clearView() {
    loader_->cancelPending();
    waiting_.clear();
    view_->clear();
}

const char* CRawSearch::clearingNote() const { return app::msg::PreviewClearNote; }
const char* CRawSearch::clearingTitle() const { return app::msg::PreviewClearing; }

void CRawSearch::openItem(QListWidgetItem* item) {
    if (!item) return;
    openPath(item->data(kPathRole).toString().toStdString(), false);
}

}  // namespace salvage::gui
