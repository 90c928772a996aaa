#pragma once
// Pictures of widgets for the documentation: with SALVAGE_SCREENSHOT_DIR set
// in the environment, a test saves what a widget shows there as a PNG;
// without it nothing is written, so an ordinary run leaves no files behind.

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace salvage::gui::test {

// True when nothing was asked for or the picture was written.
inline bool saveScreenshotIfAsked(QWidget* widget, const char* fileName) {
    const char* folder = std::getenv("SALVAGE_SCREENSHOT_DIR");
    if (!folder || !*folder) return true;
    const QString dir = QString::fromLocal8Bit(folder);
    return QDir().mkpath(dir) && widget->grab().save(dir + "/" + fileName, "PNG");
}

// Pictures that go with the build: always written to the build's
// screenshots folder.
inline bool saveScreenshot(QWidget* widget, const char* fileName) {
    const QString dir = QStringLiteral(SALVAGE_SCREENSHOT_DIR);
    return QDir().mkpath(dir) && widget->grab().save(dir + "/" + fileName, "PNG");
}

}  // namespace salvage::gui::test
