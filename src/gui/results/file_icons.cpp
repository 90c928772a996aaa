/*
 * Finds a file's icon from its name's extension and remembers it, so the MIME and theme lookup
 * runs once per extension until clear(). Plain fallback icons are remembered too.
 */
#include "gui/results/file_icons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace salvage::gui {

QIcon FileIcons::forFile(const QString& name) {
    const int dot = name.lastIndexOf('.');
    // The key is lower case and keeps the dot: "A.JPG" gives ".jpg", "a.tar.gz" gives ".gz", and
    // "README" gives an empty key.
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    if (auto it = byExtension_.constFind(extension); it != byExtension_.constEnd()) return *it;

    const QIcon fallback = qApp->style()->standardIcon(QStyle::SP_FileIcon);
    QIcon icon = fallback;
    if (!extension.isEmpty()) {
        // Only the name decides: the recovered data is not at hand here.
        static const QMimeDatabase mimes;
        const QMimeType type = mimes.mimeTypeForFile("x" + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    }
    byExtension_.insert(extension, icon);
    return icon;
}

QIcon FileIcons::folder() {
    static const QIcon icon = QIcon::fromTheme("folder", qApp->style()->standardIcon(QStyle::SP_DirIcon));
    return icon;
}

}  // namespace salvage::gui
