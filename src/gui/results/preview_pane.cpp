/*
 * Shows the selected file's name, mark and contents, reading the contents on a separate thread so
 * that a slow read does not hold up the window. showRow() fills in what the row already tells and
 * leaves one job in pending_; run() takes it, calls the reader, decodes a picture and queues the
 * result to present() on the pane's thread. The pending job, the reader and the generation are
 * shared under lock_. Each new selection raises generation_, and a result with an older number is
 * dropped. run() itself touches no widget.
 */
#include "gui/results/preview_pane.h"

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <span>

#include "app/unexpected_error.h"
#include "gui/widgets/scaled_picture.h"

namespace salvage::gui {

namespace {

// Pictures are decoded at no more than this; the pane fits them to its size.
constexpr int kPictureBound = 800;
constexpr int kMinimumHeight = 150;

QString joinedLines(const std::vector<std::string>& lines) {
    QString out;
    for (const std::string& line : lines) {
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += QString::fromStdString(line);
    }
    return out;
}

// Runs on the worker thread and so yields a QImage, since QPixmap belongs to the GUI thread.
// fromRawData() makes no copy: the bytes must stay alive and unchanged until the read is done.
// present() takes a null image as a failed decoding and shows the bytes in hex.
QImage decodePicture(const std::vector<std::uint8_t>& bytes) {
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaledPicture(reader, QSize(kPictureBound, kPictureBound));
}

// The icon of the mark, as the file list shows it: the warning of a file
// newer data partly took, else the check's.
QIcon markIconOf(const results::FileRow& row) {
    QStyle* style = QApplication::style();
    if (row.state() == results::EntryState::Overwritten) return style->standardIcon(QStyle::SP_MessageBoxWarning);
    switch (row.check) {
        case formats::FileCheck::Intact:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case formats::FileCheck::Damaged:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case formats::FileCheck::Unchecked:
            break;
    }
    return {};
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    setObjectName("previewPane");
    // Room for the name, the mark and a small photo under the list.
    setMinimumHeight(kMinimumHeight);
    name_ = new QLabel(this);
    name_->setObjectName("previewName");
    // A file name may hold characters that QLabel would take for markup; this format shows them as
    // they are.
    name_->setTextFormat(Qt::PlainText);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    markIcon_ = new QLabel(this);
    markIcon_->setObjectName("previewMarkIcon");
    mark_ = new QLabel(this);
    mark_->setObjectName("previewMark");
    mark_->setTextFormat(Qt::PlainText);
    mark_->setWordWrap(true);
    note_ = new QLabel(this);
    note_->setObjectName("previewNote");
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);

    message_ = new QLabel(this);
    message_->setObjectName("previewMessage");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    picture_ = new QLabel(this);
    picture_->setObjectName("previewPicture");
    picture_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The pixmap must not steer the label's size. With this minimum and the Ignored policies the
    // label can become smaller than its pixmap, and a new pixmap from fitPicture() does not resize
    // the label in turn.
    picture_->setMinimumSize(1, 1);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture_->installEventFilter(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("previewText");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    stack_ = new QStackedWidget(this);
    stack_->addWidget(message_);
    stack_->addWidget(picture_);
    stack_->addWidget(text_);

    auto* markRow = new QHBoxLayout;
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->addWidget(markIcon_);
    markRow->addWidget(mark_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(name_);
    layout->addLayout(markRow);
    layout->addWidget(stack_, 1);
    layout->addWidget(note_);

    // Started after the widgets are built. The worker finds no job yet and waits.
    thread_ = std::thread([this] { run(); });
    clear();
}

// The worker uses this object's members, so it has to be joined before they go. Destroying a
// std::thread that is still joinable would also end the program.
PreviewPane::~PreviewPane() { shutDown(); }

void PreviewPane::setReader(Reader reader) {
    // run() copies the reader as it takes a job, so a new reader counts from the next job on and a
    // read under way finishes with the old one.
    std::lock_guard guard(lock_);
    reader_ = std::move(reader);
}

// A second call does no harm, as joinable() is false after the first join. The join waits for a
// read under way to return, so the time this takes depends on how soon the reader heeds cancel_.
void PreviewPane::shutDown() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so the worker cannot test its wait condition just before the change
        // and then sleep through the notification.
        ending_ = true;
        pending_.reset();
        ++generation_;
        cancel_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PreviewPane::waitIdle() {
    std::unique_lock guard(lock_);
    // Idle speaks of the worker alone: its last result may still be queued, and present() runs
    // only when the pane's thread handles its events.
    idle_.wait(guard, [this] { return !busy_ && !pending_.has_value(); });
}

bool PreviewPane::reading() const {
    std::lock_guard guard(lock_);
    return pending_.has_value() || busy_;
}

void PreviewPane::clear() {
    {
        std::lock_guard guard(lock_);
        pending_.reset();
        // This also covers a result that is already queued: a job numbered 4 meets 5 in present()
        // and is dropped, so it cannot replace the message set below.
        ++generation_;
        cancel_ = true;
    }
    name_->clear();
    mark_->clear();
    markIcon_->clear();
    showMessage(tr("Select a file to see it here before saving it."));
}

void PreviewPane::showRow(const results::FileRow& row) {
    name_->setText(QString::fromStdString(row.entry.name));
    mark_->setText(QString::fromStdString(app::previewMarkText(row)));
    const QIcon icon = markIconOf(row);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    // A row without an icon must not keep the one of the row before.
    if (icon.isNull())
        markIcon_->clear();
    else
        markIcon_->setPixmap(icon.pixmap(iconSize, iconSize));
    if (row.isFolder()) {
        {
            std::lock_guard guard(lock_);
            pending_.reset();
            // A folder queues no job, but the earlier file's result still has to become outdated.
            ++generation_;
            cancel_ = true;
        }
        showMessage(tr("A folder: select one of its files to see it here."));
        return;
    }
    showMessage(tr("Reading the file..."));
    {
        std::lock_guard guard(lock_);
        // There is one slot, not a queue. If A is being read as job 1 and B and C are selected, C
        // as job 3 overwrites B as job 2: B is never read, A's result is dropped and C comes next.
        pending_ = Job{++generation_, row};
        cancel_ = true;  // the read of an older selection, if one runs
    }
    wake_.notify_one();
}

void PreviewPane::run() {
    for (;;) {
        Job job;
        Reader reader;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return ending_ || pending_.has_value(); });
            if (ending_) return;
            job = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            // Lowered in the same locked step that takes the job. The request raised along with
            // this job was meant for the read before it; one raised from now on stops this read.
            cancel_ = false;
            reader = reader_;
        }
        Result result;
        try {
            // Called without the lock, so the pane's thread can queue or cancel meanwhile. With no
            // reader set, the default result goes on.
            if (reader) result.preview = reader(job.row, cancel_);
            if (result.preview.kind == app::PreviewKind::Picture && !cancel_)
                result.picture = decodePicture(result.preview.bytes);
        } catch (...) {
            // An exception leaving the thread's function would end the program. The result is
            // started afresh so that nothing half filled is shown with the note.
            app::logUnexpectedError("reading a file's preview", std::current_exception());
            result = Result{};
            result.preview.note = "The file could not be read for its preview.";
        }
        const QString name = QString::fromStdString(job.row.entry.name);
        {
            std::lock_guard guard(lock_);
            busy_ = false;
            idle_.notify_all();
            // Saves queuing a result that is already outdated. When ending, the loop goes round
            // once more and returns after the wait.
            if (ending_ || job.generation != generation_) continue;  // a newer selection came
        }
        // Queued to the pane's thread, since this one is not Qt's; dropped
        // with the pane if it goes first.
        QMetaObject::invokeMethod(
            this,
            [this, generation = job.generation, name, result = std::move(result)]() mutable {
                present(generation, name, std::move(result));
            },
            Qt::QueuedConnection);
    }
}

void PreviewPane::present(std::uint64_t generation, const QString& name, Result result) {
    {
        std::lock_guard guard(lock_);
        // Tested again because the selection may have changed between the worker's test and this
        // call.
        if (generation != generation_) return;
    }
    const app::FilePreview& preview = result.preview;
    QString note = QString::fromStdString(preview.note);
    shownName_ = name;
    image_ = QImage();
    app::PreviewKind kind = preview.kind;
    if (kind == app::PreviewKind::Picture && result.picture.isNull()) {
        // Not a picture the codecs can read after all: its bytes.
        kind = app::PreviewKind::Hex;
        note = tr("The picture cannot be decoded; its first bytes are shown.") + (note.isEmpty() ? "" : " " + note);
    }
    // A view of at most kPreviewHeadBytes for the text and hex views, however many bytes were
    // read. It points into `result`, so it is good only within this call.
    const std::span<const std::uint8_t> head(preview.bytes.data(),
                                             std::min(preview.bytes.size(), app::kPreviewHeadBytes));
    switch (kind) {
        case app::PreviewKind::Picture:
            image_ = std::move(result.picture);
            stack_->setCurrentWidget(picture_);
            fitPicture();
            break;
        case app::PreviewKind::Text:
            text_->setPlainText(joinedLines(app::previewTextLines(head)));
            stack_->setCurrentWidget(text_);
            break;
        case app::PreviewKind::Hex:
            text_->setPlainText(joinedLines(app::hexViewLines(head)));
            stack_->setCurrentWidget(text_);
            break;
        case app::PreviewKind::Nothing:
            showMessage(note.isEmpty() ? tr("Nothing to show.") : note);
            // The note has become the message itself; left in place it would be shown a second
            // time below.
            note.clear();
            break;
    }
    shownKind_ = kind;
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    emit previewShown();
}

// Drops the earlier file's picture, text and note along with showing the message, so old contents
// do not stay behind under a new name.
void PreviewPane::showMessage(const QString& text) {
    shownKind_ = app::PreviewKind::Nothing;
    shownName_.clear();
    image_ = QImage();
    picture_->clear();
    text_->clear();
    message_->setText(text);
    stack_->setCurrentWidget(message_);
    note_->clear();
    note_->hide();
}

// Works from image_ each time and not from the pixmap on show, so repeated resizing does not add
// up losses. It only shrinks: in a room of 400 by 400, a picture of 800 by 600 becomes 400 by 300
// and one of 300 by 200 stays as it is.
void PreviewPane::fitPicture() {
    if (image_.isNull()) return;
    // A label without an area yet gives no room to fit into, so the decoding bound is used until a
    // resize brings the real size.
    const QSize room = picture_->size().isEmpty() ? QSize(kPictureBound, kPictureBound) : picture_->size();
    const QImage shown = image_.width() > room.width() || image_.height() > room.height()
                             ? image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image_;
    picture_->setPixmap(QPixmap::fromImage(shown));
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on in any case, so the label still handles its own resize.
    if (watched == picture_ && event->type() == QEvent::Resize && shownKind_ == app::PreviewKind::Picture) fitPicture();
    return QWidget::eventFilter(watched, event);
}

}  // namespace salvage::gui
