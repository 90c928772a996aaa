#pragma once
// Thumbnails of carved pictures, decoded on a thread of their own so that a
// large or damaged file never holds up the screen: the picture is read at
// the thumbnail's size where its codec can (JPEG decodes scaled down), under
// the reader's allocation limit, and drawn centred on a white 110 x 80
// image. A file the codecs cannot read comes back as a null image.

#include <QImage>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace salvage::gui {

inline constexpr int kThumbnailWidth = 110;
inline constexpr int kThumbnailHeight = 80;

// `picture` scaled by the smaller of 110 / width and 80 / height, drawn
// centred on white; null for a null or empty picture.
QImage fitThumbnail(const QImage& picture);

// Reads the file at `path` as a thumbnail; null when it is not a picture
// the codecs understand (or too large for the allocation limit).
QImage decodeThumbnail(const QString& path);

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    using Decoder = std::function<QImage(const QString& path)>;

    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // What reads a file (decodeThumbnail unless a test holds it); set
    // before the first request.
    void setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

    // Queues `path`; decoded() follows on the receiver's thread.
    void request(quint64 ticket, const QString& path);
    // Forgets the requests not started yet.
    void cancelPending();
    // Requests queued or being decoded.
    std::size_t outstanding() const;

signals:
    void decoded(quint64 ticket, const QImage& thumbnail);

private:
    void run();

    Decoder decoder_ = decodeThumbnail;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<quint64, QString>> jobs_;
    std::size_t busy_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace salvage::gui
