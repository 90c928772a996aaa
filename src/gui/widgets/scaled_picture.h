#pragma once
// A picture read with Qt's image readers at no more than a given size: where
// the header gives the picture's size the codec decodes straight to the
// smaller size (JPEG decodes scaled down), and a picture beyond the reader's
// allocation limit is refused before anything is allocated. The thumbnails
// of carved photos and the preview of the file lists read pictures so.

#include <QImage>
#include <QImageReader>
#include <QSize>

namespace salvage::gui {

// The picture `reader` gives, its format told by its content and turned as
// its Exif orientation says, scaled to fit `bound` when it is larger; null
// when the codecs cannot read it.
QImage readScaledPicture(QImageReader& reader, const QSize& bound);

}  // namespace salvage::gui
