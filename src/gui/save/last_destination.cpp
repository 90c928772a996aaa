/*
 * Remembers the last destination folder between runs through QSettings, under a single key.
 */
#include "gui/save/last_destination.h"

#include <QFileInfo>
#include <QSettings>

namespace salvage::gui {

namespace {
constexpr const char* kKey = "save/lastDestination";

QSettings settings() { return QSettings(QStringLiteral("Salvage"), QStringLiteral("salvage")); }
}  // namespace

QString rememberedDestination() {
    const QString folder = settings().value(kKey).toString();
    // A stored folder that has since vanished reads as empty, but its setting stays.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberDestination(const std::string& folder) {
    // An empty name leaves the earlier folder remembered.
    if (folder.empty()) return;
    settings().setValue(kKey, QString::fromStdString(folder));
}

}  // namespace salvage::gui
