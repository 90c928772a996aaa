#pragma once
// The pictures of the search modes on the main window. They are drawn as SVG
// and built into the program as resources under ":/icons".

#include <QIcon>
#include <QString>

#include "common/search_mode.h"

namespace salvage::gui {

// The resource path of a mode's picture (SearchMode); empty for no mode.
QString modePicturePath(SearchMode mode);

// The picture of a mode rendered at the sizes the buttons use; a null icon
// when the mode has none or its picture cannot be read.
QIcon modePicture(SearchMode mode);

}  // namespace salvage::gui
