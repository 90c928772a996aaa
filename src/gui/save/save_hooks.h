#pragma once
// What the save and open dialogs hand to the desktop: choosing a folder and
// opening a path with the shell. Tests put their own in place so that no
// system dialog appears and nothing is launched.

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/open_in_shell.h"

namespace salvage::gui {

// The chosen folder, or an empty string when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;
using ShellOpener = std::function<platform::ShellOpenResult(const std::string& path)>;

struct SaveHooks {
    FolderChooser chooseFolder;
    ShellOpener openInShell;
};

// The system folder browser and the desktop's opener.
SaveHooks systemSaveHooks();

// The title of every folder browser of the save dialogs.
inline constexpr const char* kSelectDestinationTitle = "Select destination folder.";

// A chosen folder is created when it does not exist yet; false when it
// cannot be.
bool makeFolder(const QString& folder);

}  // namespace salvage::gui
