#pragma once
// Pictures of widgets for the documentation: written only when the
// environment names a folder in SALVAGE_SCREENSHOT_DIR, so that an ordinary
// test run leaves no files behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace salvage::test {

inline void screenshotIfAsked(QWidget* widget, const QString& fileName) {
    const QString folder = qEnvironmentVariable("SALVAGE_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(fileName)));
}

}  // namespace salvage::test
