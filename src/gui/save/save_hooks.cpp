#include "gui/save/save_hooks.h"

#include <QFileDialog>
#include <filesystem>
#include <system_error>

namespace salvage::gui {

SaveHooks systemSaveHooks() {
    SaveHooks hooks;
    hooks.chooseFolder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    };
    hooks.openInShell = [](const std::string& path) { return platform::openInShell(path); };
    return hooks;
}

bool makeFolder(const QString& folder) {
    std::error_code ec;
    const std::filesystem::path path(folder.toStdString());
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

}  // namespace salvage::gui
