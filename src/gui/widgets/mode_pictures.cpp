#include "gui/widgets/mode_pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "app/mode_layout.h"

namespace salvage::gui {

QString modePicturePath(SearchMode mode) {
    switch (mode) {
        case SearchMode::Basic:
            return QStringLiteral(":/icons/mode_basic.svg");
        case SearchMode::Deep:
            return QStringLiteral(":/icons/mode_deep.svg");
        case SearchMode::Photo:
            return QStringLiteral(":/icons/mode_photo.svg");
        case SearchMode::Video:
            return QStringLiteral(":/icons/mode_video.svg");
        case SearchMode::Signature:
            return QStringLiteral(":/icons/mode_signature.svg");
        default:
            return {};
    }
}

QIcon modePicture(SearchMode mode) {
    const QString path = modePicturePath(mode);
    if (path.isEmpty()) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    // Rendered from the drawing at each size, so that no size is a scaled
    // copy of another; the larger ones serve high-density screens.
    QIcon icon;
    for (int side : {32, 48, 64, 96, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace salvage::gui
