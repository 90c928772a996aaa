#include "gui/photo/thumbnail_loader.h"

#include <QImageReader>
#include <QPainter>

#include "gui/widgets/scaled_picture.h"

namespace salvage::gui {

QImage fitThumbnail(const QImage& picture) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return {};
    QImage out(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    const QImage scaled =
        picture.width() == kThumbnailWidth || picture.height() == kThumbnailHeight
            ? picture.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio)
            : picture.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.drawImage((kThumbnailWidth - scaled.width()) / 2, (kThumbnailHeight - scaled.height()) / 2, scaled);
    return out;
}

QImage decodeThumbnail(const QString& path) {
    QImageReader reader(path);
    return fitThumbnail(readScaledPicture(reader, QSize(kThumbnailWidth, kThumbnailHeight)));
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent), thread_([this] { run(); }) {}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard guard(lock_);
        ending_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void ThumbnailLoader::request(quint64 ticket, const QString& path) {
    {
        std::lock_guard guard(lock_);
        jobs_.emplace_back(ticket, path);
    }
    wake_.notify_one();
}

void ThumbnailLoader::cancelPending() {
    std::lock_guard guard(lock_);
    jobs_.clear();
}

std::size_t ThumbnailLoader::outstanding() const {
    std::lock_guard guard(lock_);
    return jobs_.size() + busy_;
}

void ThumbnailLoader::run() {
    for (;;) {
        std::pair<quint64, QString> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return ending_ || !jobs_.empty(); });
            if (ending_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = 1;
        }
        QImage image;
        try {
            image = decoder_(job.second);
        } catch (...) {
            image = QImage();
        }
        // Queued to the receiver's thread, since this one is not Qt's.
        emit decoded(job.first, image);
        std::lock_guard guard(lock_);
        busy_ = 0;
    }
}

}  // namespace salvage::gui
