/*
 * Sets the reader up before its single read, since a scaled size set later would not affect it.
 */
#include "gui/widgets/scaled_picture.h"

namespace salvage::gui {

QImage readScaledPicture(QImageReader& reader, const QSize& bound) {
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty() && (size.width() > bound.width() || size.height() > bound.height())) {
        QSize target = size.scaled(bound, Qt::KeepAspectRatio);
        // Thin pictures can round to nothing: 10000x10 in 100x100 gives 100x0, raised to 100x1.
        if (target.width() < 1) target.setWidth(1);
        if (target.height() < 1) target.setHeight(1);
        reader.setScaledSize(target);
    }
    return reader.read();
}

}  // namespace salvage::gui
