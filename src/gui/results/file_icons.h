#pragma once
// Small icons of the file list: the desktop's icon for a file's type, found
// by its name's extension, and the folder icon for "FOLDER" rows.

#include <QHash>
#include <QIcon>
#include <QString>

namespace salvage::gui {

class FileIcons {
public:
    QIcon forFile(const QString& name);
    QIcon folder();
    // Forgets the icons looked up so far (the theme may have changed).
    void clear() { byExtension_.clear(); }

private:
    QHash<QString, QIcon> byExtension_;
};

}  // namespace salvage::gui
